// The sysop's poll: the carrier watch and its exit.
#include "door/calllog.h"
#include "door/door.h"

#include "platform/machine.h"
#include "platform/serial.h"

void SysopKeys() { CarrierWatch(); }

void CarrierWatch() {
    if (Settings[SettingCarrierWatch] == 1 && ComCarrierLost() != 0) NoCarrierExit();
}

void NoCarrierExit() {
    CallLogEnding(CallEnding::CarrierLoss);
    StatusWrite(Texts[TextNoCarrier]);
    TickWait(Settings[SettingCarrierLostTicks]);
    DoorExit();
}
