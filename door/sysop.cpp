// The sysop's poll: the carrier watch and its exit.
#include "door/door.h"

#include "platform/machine.h"
#include "platform/serial.h"

void SysopKeys() {
    bool carrierLost = Settings[7] == 1 && ComCarrierLost() != 0;
    if (carrierLost) NoCarrierExit();
}

void NoCarrierExit() {
    StatusWrite(Texts[15]);
    TickWait(Settings[4]);
    DoorExit();
}
