// Door start-up and shutdown: from the caller's tables to a running door
// with its screen, line, clock and status line, and the one way out.
#include "door/calllog.h"
#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace morvan {

namespace {

constexpr uint16_t DesqviewQuery = 0x2B01;
constexpr uint16_t DesqviewBuffer = 0x2B02;
constexpr uint16_t DesqviewEnd = 0x2B05;
constexpr uint16_t DesqviewCx = 0x4445;  // "DE"
constexpr uint16_t DesqviewDx = 0x5351;  // "SQ"
constexpr uint16_t MonoSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;

Registers DesqviewRegisters(uint16_t ax) {
    Registers in;
    in.ax = ax;
    in.cx = DesqviewCx;
    in.dx = DesqviewDx;
    return in;
}

// DESQview 2.00 or later answers with its version in BX.
bool DesqviewFound() {
    Registers out;
    IntCallX(DosInterrupt, DesqviewRegisters(DesqviewQuery), out);
    return (out.bx >= 0x0200 && out.bx <= 0x7FFF) || out.bx == 0x0002;
}

void UseSegment(uint16_t segment) {
    ScreenSegment(segment);
    Local.VideoSegment = segment;
}

void FindScreen() {
    if (DesqviewFound()) {
        Registers out;
        IntCallX(DosInterrupt, DesqviewRegisters(DesqviewBuffer), out);
        UseSegment(out.dx);
        State.DesqviewPresent = 1;
        return;
    }
    UseSegment(VideoAdapter() <= 2 ? MonoSegment : ColourSegment);
}

bool FossilAnswers() {
    Registers in, out;
    in.ax = FossilInit;
    in.dx = static_cast<uint16_t>(State.PortNumber - 1);
    IntCallX(FossilInterrupt, in, out);
    ConsoleCls();
    return out.ax == FossilSignature;
}

void OpenLine(int16_t flowControl, int16_t& irqWord) {
    switch (State.LineMode) {
        case 1:
            ComOpen(State.PortNumber, irqWord, 0, 0, 0, flowControl, 0);
            ComWatchCarrier(1);
            break;
        case 0:
            ComOpen(State.PortNumber, irqWord, 0, 0, 0, flowControl, 1);
            ConsoleCls();
            ComWatchCarrier(1);
            Texts[TextBaud] += " (Fossil)";
            break;
        default: {
            int16_t none = 0;
            ComOpen(0, none, 0, 0, 0, 0, 0);
            break;
        }
    }
}

void TakeTables(const DoorTexts& texts, const DoorSettings& settings) {
    Texts = texts;
    Settings = settings;
    State.TextWindowBottom = Settings[SettingTextBottom];
}

void DeriveState() {
    State.AlertBell = "\a";
    State.InactivityLimit = Settings[SettingInactivitySeconds];
    State.DisplayKeys = 1;
    State.PortNumber = static_cast<int16_t>(TextToLong(Texts[TextPort]));
    // A BBS that runs its doors on standard I/O may write "local" into the
    // drop file (DOOR32.SYS comm type 0) with its caller on that I/O: the
    // line set for every call is then the caller's, never the sysop's.
    if (State.PortNumber == 0 && CallLogFromDropFile() && ComLineSet() == 1) State.PortNumber = 1;
    State.LocalMode = State.PortNumber == 0 ? 1 : 0;
    SetGraphicsLevel(static_cast<int16_t>(TextToLong(Texts[TextGraphicsMode])));
}

// A send the caller's line will not take: the call still ends when its
// time is up, with whatever can still be sent.
void LineStalled() {
    if (int64_t{State.TimeLimit} - DoorElapsed() > 0) return;
    MachineEnding();
    TimeExpired();
}

}  // namespace

// Here rather than beside the other setters: the line is told too (its
// character set passes an AVATAR caller's commands as they are), and the
// tables alone need no line.
void SetGraphicsLevel(int16_t level) {
    State.GraphicsLevel = level;
    State.LocalAvatar = LocalAvatarFor(level);
    ComSetAvatar(level >= 2 ? 1 : 0);
}

void DoorInit(const DoorTexts& texts, const DoorSettings& settings, int16_t& lineMode,
              int16_t flowControl, int16_t& irqWord) {
    ConsoleCls();
    TakeTables(texts, settings);
    MultitaskerDetect();
    FindScreen();
    LocalReset();
    DeriveState();
    State.LineMode = State.LocalMode == 1 ? int16_t{-1} : lineMode;
    if (State.LineMode == 0 && !FossilAnswers()) State.LineMode = 1;
    OpenLine(flowControl, irqWord);
    lineMode = State.LineMode;
    MachineSetEndHandlers(HangupSignalExit, TerminateSignalExit);
    MachineSetStalledHandler(LineStalled);
    StartTimeLimit();
    CallLogCallBegun();
    DoorMonitor(1);
    SysopKeys();
    DoorCls();
}

// The minutes are worked out in 32 bits, as a DOS long would wrap them.
void StartTimeLimit() {
    State.TimeLimit = static_cast<int32_t>(static_cast<uint32_t>(TextToLong(Texts[TextMinutesLeft])) * 60u);
    State.StartTime = DoorClock() - 1;
}

void DoorExit() { DoorExitWith(0); }

void DoorExitWith(int16_t status) {
    MachineEnding();  // a line that takes nothing now holds the ending up no more
    // Every level but 0, even one the output routines treat as plain.
    if (State.GraphicsLevel != 0) DoorWrite(ColourReset);
    if (State.DesqviewPresent == 1) {
        Registers in, out;
        in.ax = DesqviewEnd;
        IntCallX(DosInterrupt, in, out);
    }
    if (State.LocalMode == 1) {
        ConsoleLocate(1, 1);
        ConsoleCls();
    } else {
        StatusWrite(Texts[TextReturning]);
    }
    if (State.LineMode == 0 || State.LineMode == 1) ComClose();
    ProgramEnd(status);
}

}  // namespace morvan
