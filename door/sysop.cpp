// The sysop's poll: the carrier watch, the Alt hot-keys (exit, hang-up,
// shell, a minute more or less, chat) and the carrier-loss exit.
#include "door/calllog.h"
#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace morvan {

namespace {

constexpr int32_t MinuteSeconds = 60;

// The keys by the scan code of the key held with Alt.
enum HotKeyScan : int16_t {
    ScanAltR = 19,
    ScanAltX = 45,
    ScanAltH = 35,
    ScanAltJ = 36,
    ScanAltMinus = 130,
    ScanAltEquals = 131,
    ScanAltC = 46,
};

void ExitKey() {
    if (Settings[SettingExitKeys] != 1) return;
    CallLogEnding(CallEnding::ExitKey);
    DoorExit();
}

void HangUpKey() {
    CallLogEnding(CallEnding::HangUpKey);
    DoorHangUp();
    DoorExit();
}

bool TimeKeysAllowed() {
    return Settings[SettingTimeKeys] == 1 && Settings[SettingShowMinutes] != 0;
}

void LessTimeKey() {
    if (TimeKeysAllowed()) State.StartTime -= MinuteSeconds;
}

// While less than a minute counts as used (early in the call, or after
// minutes given) a later StartTime would lie ahead of the clock, which the
// midnight rule reads as a whole day gone: that minute goes to the limit.
// The low-time warning is re-armed only when the caller is back at or
// above its threshold, so it comes again when the time falls below it,
// not at once.
void MoreTimeKey() {
    if (!TimeKeysAllowed()) return;
    if (DoorElapsed() >= MinuteSeconds)
        State.StartTime += MinuteSeconds;
    else
        State.TimeLimit = static_cast<int32_t>(static_cast<uint32_t>(State.TimeLimit) + MinuteSeconds);
    if (int64_t{State.TimeLimit} - DoorElapsed() >= Settings[SettingLowTimeSeconds]) State.TimeWarned = 0;
}

void ChatKey() {
    if (Settings[SettingChatActive] == 0) SysopChat();
}

// Both cursors, the emulator's and the hardware one, at the start of a
// row; a row outside the emulator's window is taken to its nearest edge.
void LocalHome(int16_t row) {
    int16_t col = 1;
    ClampToWindow(col, row);
    Local.CursorRow = row;
    Local.CursorCol = col;
    LocalSyncOffset();
    ConsoleLocate(row, col);
}

void ShellKey() {
    State.HotKeyBusy = 1;
    DoorPrintLine(std::string(LineEnd) + Texts[TextShellNotice]);
    ConsoleCls();
    LocalHome(1);
    LocalWrite(std::string(LineEnd) + Texts[TextShellBanner]);
    LocalHome(Settings[SettingShellRow]);
    RunShell();
    Settings[SettingSysopReturned] = 1;
    DoorMonitor(1);
    DoorMonitor(0);
    LocalHome(1);
    DoorPrintLine(std::string(LineEnd) + Texts[TextShellReturn] + std::string(LineEnd));
    IdleRestart();
    State.HotKeyBusy = 0;
}

struct HotKey {
    int16_t scan;
    void (*run)();
};

constexpr HotKey HotKeys[] = {
    {ScanAltR, ExitKey},       {ScanAltX, ExitKey},         {ScanAltH, HangUpKey},
    {ScanAltJ, ShellKey},      {ScanAltMinus, LessTimeKey}, {ScanAltEquals, MoreTimeKey},
    {ScanAltC, ChatKey},
};

// KeyRead gives a key held with Alt as its negated scan code; anything
// else read while Alt is held is dropped.
void RunHotKey(int16_t code) {
    for (const HotKey& key : HotKeys)
        if (code == -key.scan) key.run();
}

// The carrier is tested only while setting 7 asks for it.
bool CarrierGone() { return Settings[SettingCarrierWatch] == 1 && ComCarrierLost() != 0; }

}  // namespace

// A hot-key read in the same poll as a lost carrier runs first.
void SysopKeys() {
    bool lost = CarrierGone();
    if (AltKeyUp() == 0 && State.HotKeyBusy == 0) RunHotKey(KeyRead());
    if (lost) NoCarrierExit();
}

void CarrierWatch() {
    if (CarrierGone()) NoCarrierExit();
}

void NoCarrierExit() {
    CallLogEnding(CallEnding::CarrierLoss);
    StatusWrite(Texts[TextNoCarrier]);
    TickWait(Settings[SettingCarrierLostTicks]);
    DoorExit();
}

}  // namespace morvan
