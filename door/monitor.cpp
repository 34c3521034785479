// The call monitor: the caller's time, the low-time warning, the end of the
// time limit, the key wait with its inactivity limit, and the hang-up.
#include "door/calllog.h"
#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <string>

namespace morvan {

namespace {

constexpr int16_t InactivityWarningLead = 30;  // seconds before the hang-up
constexpr int16_t InactivityNoticeTicks = 54;  // about 3 seconds

// Worked out in 32 bits as the door's time values are; a wrap is the
// caller's doing (a limit of millions of minutes), not undefined behaviour.
int32_t SecondsLeft(int32_t elapsed) {
    return static_cast<int32_t>(int64_t{State.TimeLimit} - elapsed);
}

void LowTimeWarning(int32_t secondsLeft) {
    int16_t threshold = Settings[SettingLowTimeSeconds];
    if (threshold <= 0 || threshold <= secondsLeft || State.TimeWarned != 0) return;
    LineBell();
    std::string warning(LineEnd);
    warning += Texts[TextLowTime];
    warning += LineEnd;
    DoorWrite(warning);
    State.TimeWarned = 1;
}

int32_t RegularPass(int32_t elapsed) {
    int32_t secondsLeft = SecondsLeft(elapsed);
    if (Settings[SettingStatusLine] != 0) StatusTime(secondsLeft);
    if (secondsLeft <= 0) TimeExpired();
    LowTimeWarning(secondsLeft);
    return secondsLeft;
}

}  // namespace

int32_t DoorClock() { return TickCount() / 18; }

int32_t SecondsSince(int32_t from, int32_t now) {
    int32_t diff = now - from;
    return diff < 0 ? diff + DoorSecondsPerDay : diff;
}

int32_t DoorElapsed() { return SecondsSince(State.StartTime, DoorClock()); }

void DoorMonitor(int16_t mode) {
    int32_t elapsed = DoorElapsed();
    switch (mode) {
        case 0: RegularPass(elapsed); break;
        case 1:
            if (Settings[SettingStatusLine] == 0) return;
            StatusRedraw();
            RegularPass(elapsed);
            break;
        default: break;
    }
}

// One clock reading for the pass and the answer, so they agree with the
// status line even when a second turns between them.
int16_t TimeLeft() {
    int32_t secondsLeft = RegularPass(DoorElapsed());
    return static_cast<int16_t>(secondsLeft / 60 + 1);
}

void SetTimeLimit(int16_t minutes) {
    State.TimeLimit = int32_t{minutes} * 60 - 1;
    DoorMonitor(0);
}

// SysopKeys has just polled the machine (its Alt look): the line and the
// keyboard answer from that poll, so a display's key check after every
// piece costs one poll, not three.
int16_t KeyReady() {
    SysopKeys();
    MachineHoldPoll(1);
    const int16_t lineReady = ComReady();
    const int16_t localKey = KeyPeek();
    MachineHoldPoll(0);
    return localKey != 0 ? 1 : lineReady;
}

void IdleRestart() {
    State.IdleStart = DoorClock();
    State.IdleWarned = 0;
}

// Idle time counts from the start of each wait: output does not reset it.
void KeyWait() {
    IdleRestart();
    for (;;) {
        if (KeyReady() != 0) return;
        if (Settings[SettingReleaseSlices] == 1) MultitaskerRelease();
        SysopKeys();
        int32_t idle = SecondsSince(State.IdleStart, DoorClock());
        DoorMonitor(0);
        if (idle > State.InactivityLimit - InactivityWarningLead && State.IdleWarned == 0) {
            LineBell();
            DoorPrintLine(Texts[TextInactivityWarning]);
            State.IdleWarned = 1;
        }
        if (idle > State.InactivityLimit) {
            CallLogEnding(CallEnding::Inactivity);
            DoorPrintLine(Texts[TextInactivityHangUp]);
            TickWait(InactivityNoticeTicks);
            DoorHangUp();
            DoorExit();
        }
    }
}

void SetDtr(int16_t on) { ComSetDtr(on ? 1 : 0); }

void DoorHangUp() {
    StatusWrite(Texts[TextHangingUp]);
    if (State.LocalMode == 1) return;
    ComSetDtr(0);
    TickWait(Settings[SettingHangUpTicks]);
    ComSetDtr(1);
}

void TimeExpired() {
    CallLogEnding(CallEnding::TimeLimit);
    StatusTimeMark();
    LineBell();
    DoorWrite(Texts[TextTimeExceeded]);
    DoorHangUp();
    DoorExit();
}

void DoorWrite(std::string_view text) {
    ComSend(text);
    LocalWrite(text);
}

void LineSend(std::string_view text) { ComSend(text); }

void LineBell() { LineSend(State.AlertBell); }

}  // namespace morvan
