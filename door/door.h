// The door library: its tables, its state and its public routines.
// One instance of each record lives for the whole run (door/state.cpp).
// "May end the door": the routine runs the call monitor or the sysop's
// keys, so a lost carrier, the time limit, inactivity or a sysop's key can
// end the program inside it (through DoorExit, which does not return).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvan {

inline constexpr int DoorTextCount = 37;
inline constexpr int DoorSettingCount = 20;

// Indexed from 1, as the texts and settings are numbered; entry 0 unused.
using DoorTexts = std::array<std::string, DoorTextCount + 1>;
using DoorSettings = std::array<int16_t, DoorSettingCount + 1>;

// The settings by name, numbered as the table is.
enum DoorSetting : int {
    SettingHangUpTicks = 1,     // DTR low at hang-up
    SettingPauseSeconds,        // longest pause of the text display
    SettingInactivitySeconds,   // copied to InactivityLimit
    SettingCarrierLostTicks,    // wait after the carrier-lost notice
    SettingNotFoundTicks,       // wait after the file-not-found notice
    SettingTextBottom,          // last row of the text area
    SettingCarrierWatch,        // the sysop poll ends the door without carrier
    SettingStatusColor,         // attribute of the status line
    SettingShowMinutes,         // minutes shown; the minute keys work
    SettingUnused10,
    SettingShellRow,            // row the sysop's shell starts on
    SettingExitKeys,            // the sysop's exit keys work
    SettingLowTimeSeconds,      // low-time warning threshold
    SettingTimeKeys,            // the sysop's minute keys work
    SettingSysopReturned,       // set when a chat or the shell ends
    SettingChatActive,          // 1 while a chat runs
    SettingStatusLine,          // status rows drawn
    SettingLineTextColumn,      // column of the line text on row 25
    SettingLocalAvatar,         // AVATAR decoded on the local screen
    SettingReleaseSlices,       // time slices given back in key waits
};

// The texts by name, numbered as the table is.
enum DoorText : int {
    TextChatOpen = 1,
    TextChatHint,
    TextChatGreeting,
    TextSysopTypes,
    TextCallerTypes,
    TextChatClose,
    TextInactivityWarning,
    TextInactivityHangUp,
    TextErrorPrefix,
    TextStopOrPause,
    TextPauseOnly,
    TextPauseKey,
    TextStopKey,
    TextHangingUp,
    TextNoCarrier,
    TextFileNotFound,
    TextReturning,
    TextExceeded,
    TextTimeExceeded,
    TextMore,
    TextMoreYes,
    TextMoreNo,
    TextMoreRubOut,
    TextTitle,
    TextPaused,
    TextShellNotice,
    TextShellBanner,
    TextShellReturn,
    TextLowTime,
    TextCallerName,
    TextCallerLocation,
    TextBaud,
    TextPort,
    TextGraphicsMode,
    TextMinutesLeft,
    TextLocalMode,
    TextMinutesUnit,
};

struct DoorState {
    int16_t LineMode = -1;      // -1 no line, 0 FOSSIL, 1 UART
    int16_t LocalMode = 1;      // 1 without a line
    int16_t PortNumber = 0;     // 1 for the first port
    int16_t GraphicsLevel = 0;  // 0 plain, 1 ANSI, 2+ AVATAR
    int16_t InactivityLimit = 0;   // seconds
    int16_t TextWindowBottom = 23;
    int16_t LocalAvatar = 0;
    int32_t TimeLimit = 0;      // timer-tick seconds from StartTime
    int32_t StartTime = 0;      // door clock at start, minus 1
    int16_t TimeWarned = 0;
    int16_t HotKeyBusy = 0;     // 1 while the sysop's shell runs
    int16_t DisplayKeys = 1;
    int16_t DesqviewPresent = 0;
    std::string AlertBell;      // BEL, or empty when switched off
    int32_t IdleStart = 0;      // when the current key wait began
    int16_t IdleWarned = 0;     // the current key wait gave its warning
};

// ---- Fixed texts -------------------------------------------------------
inline constexpr std::string_view LineEnd = "\r\n";
inline constexpr std::string_view BackspaceText = "\b";  // chat compares keys with it
inline constexpr std::string_view RubOut = "\b \b";
inline constexpr std::string_view ClearPlain = "\f";  // plain and AVATAR
// ANSI.SYS homes the cursor on ESC [2J; today's terminals keep it where it
// was, so the home is said too, or the caller's rows sit below the sysop's.
inline constexpr std::string_view ClearAnsi = "\x1b[0m\x1b[2J\x1b[H";
inline constexpr std::string_view ColourReset = "\x1b[0m";
inline constexpr std::string_view BrightOn = "\x1b[1m";
// Indexed by the PC colour number 0..7, not by the ANSI one.
inline constexpr std::array<std::string_view, 8> AnsiForeground{
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
    "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
inline constexpr std::array<std::string_view, 8> AnsiBackground{
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
    "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

// Key texts: an extended local key is NUL and its scan code.
inline constexpr std::string_view KeyEscape = "\x1b";
inline constexpr std::string_view KeyUp{"\0H", 2};
inline constexpr std::string_view KeyDown{"\0P", 2};
inline constexpr std::string_view KeyRight{"\0M", 2};
inline constexpr std::string_view KeyLeft{"\0K", 2};
inline constexpr std::string_view KeyHome{"\0G", 2};
inline constexpr std::string_view KeyEnd{"\0O", 2};
inline constexpr std::string_view KeyDelete{"\0S", 2};

extern DoorTexts Texts;        // the door's texts, from 1 (DoorText)
extern DoorSettings Settings;  // the door's settings, from 1 (DoorSetting)
extern DoorState State;        // the door's state while it runs

// ---- Start-up and shutdown ---------------------------------------------
// Starts the library on the tables and opens the line (DoorStartup calls
// it with the drop file's); lineMode and irqWord come back as found.
void DoorInit(const DoorTexts& texts, const DoorSettings& settings,
              int16_t& lineMode, int16_t flowControl, int16_t& irqWord);
[[noreturn]] void DoorExit();  // closes the line and ends with status 0
// The same ending with another exit status (a fatal error is not a success).
[[noreturn]] void DoorExitWith(int16_t status);
void StartTimeLimit();  // the caller's time runs from now (text 35 minutes)

// ---- Setters and the getter ---------------------------------------------
void SetDoorText(int16_t index, std::string_view text);   // Texts[index]; index 1..37
void SetDoorSetting(int16_t index, int16_t value);        // Settings[index]; index 1..20
void SetCarrierWatch(int16_t on);   // 1: a lost carrier ends the door
void SetExitKeys(int16_t on);       // 1: the sysop's exit keys work
void SetTimeKeys(int16_t on);       // 1: the sysop's minute keys work
void SetDisplayKeys(int16_t on);    // 1: keys typed during a display are acted on
void SetGraphicsLevel(int16_t level);  // 0 plain, 1 ANSI, 2 or more AVATAR, from now on
int16_t GetGraphicsLevel();            // 0 plain, 1 ANSI, 2 or more AVATAR
void SetAlertBell(int16_t on);  // 0: the warnings come without BEL
void SetDtr(int16_t on);        // 0 drops DTR on the line, 1 raises it
// The call may last minutes from its start; may end the door.
void SetTimeLimit(int16_t minutes);
void SetInactivityMinutes(int16_t minutes);  // no key for so long hangs up
// LocalAvatar for a graphics level: setting 19, for an AVATAR caller or
// in local mode only.
int16_t LocalAvatarFor(int16_t level);

// ---- Output and colour -------------------------------------------------
// To the caller and the local screen, by the caller's graphics level.
void DoorPrint(std::string_view text);      // the text as it is; may end the door
void DoorPrintLine(std::string_view text);  // the text and CR LF; may end the door
void DoorNewLine(int16_t count);            // count CR LFs; may end the door
void DoorBackspace(int16_t count);          // count rub-outs; may end the door
void DoorCls();                             // both screens; may end the door
// The text with a leading form feed as the clear DoorCls sends an ANSI
// caller (today's terminals do not clear on FF); other texts as they are.
std::string DoorLeadingClear(std::string_view text);
// PC colours 0..15 (8..15 bright) on 0..7; nothing for a plain caller.
void DoorColor(int16_t foreground, int16_t background);
void DoorResetColor();  // light grey on black
std::string DoorCenter(std::string_view text);  // the text behind the blanks that centre it on 80 columns
std::string ProperName(std::string_view text);  // "JOHN DOE" -> "John Doe"
// Only a to z change: DOS upper-cases no other byte.
char UpperCase(char c);
std::string UpperText(std::string_view text);  // UpperCase of each byte
std::string NumText(int32_t n);  // decimal, no blanks: "-12"
// The leading decimal number (blanks, sign, digits, fraction) rounded half
// to even; nothing when the text starts with no number. The magnitude
// saturates far beyond 32 bits, so range checks stay meaningful.
std::optional<int64_t> RoundedLeadingNumber(std::string_view text);

// ---- Input ---------------------------------------------------------------
// One key without waiting: the local keyboard's first, then the line's;
// empty when none. An extended key is NUL and its scan code (KeyUp...).
// May end the door.
std::string DoorInkey();
void DoorFlushInput();  // drops the keys that wait, on both sides
int16_t KeyCode(std::string_view key);  // the first byte 0..255; 0 for none
// What KeyRead gave as a key text: empty, one byte, or NUL and scan code.
std::string KeyText(int16_t code);

// ---- Call monitor ----------------------------------------------------------
inline constexpr int32_t DoorSecondsPerDay = 87391;
int32_t DoorClock();  // timer-tick seconds: TickCount() / 18
int32_t DoorElapsed();  // seconds since StartTime, across midnight
// Door-clock seconds from one reading to another; a call is taken to last
// under a day, so a negative difference means midnight has passed.
int32_t SecondsSince(int32_t from, int32_t now);
// The modes of DoorMonitor: its regular pass, or the status line redrawn
// first (when it is shown) and then the pass.
inline constexpr int16_t DoorMonitorPass = 0;
inline constexpr int16_t DoorMonitorRedraw = 1;
// The time limit, its warnings and the status line's time; may end the door.
void DoorMonitor(int16_t mode);
int16_t TimeLeft();  // the caller's minutes left; may end the door
int16_t KeyReady();  // 1 when a key waits on either side, else 0; may end the door
// Returns when a key waits (it stays for DoorInkey); meanwhile watches the
// carrier, the time, inactivity and the sysop's keys: may end the door.
void KeyWait();
// The idle time of the key wait under way counts afresh, warning included:
// the sysop's chat and shell are no inactivity of the caller's.
void IdleRestart();
void DoorHangUp();  // text 14, then DTR low for setting 1's ticks
void DoorWrite(std::string_view text);  // to both screens without the monitor
void LineSend(std::string_view text);   // to the caller's line alone
void LineBell();  // the alert bell (if on) to the line
[[noreturn]] void TimeExpired();  // text 19, hang up, end the door

// ---- Sysop keys ------------------------------------------------------------
void SysopKeys();  // acts on a sysop's Alt key that waits; may end the door
void SysopChat();  // until the sysop presses ESC; may end the door
// With setting 7 on, a lost carrier ends the door.
void CarrierWatch();
[[noreturn]] void NoCarrierExit();  // text 15, then the door ends

// ---- Status line -------------------------------------------------------------
// The sysop's rows below the text window; nothing of them goes to the caller.
void StatusClear();  // blanks the status rows (when setting 17 is on)
void StatusWrite(std::string_view text);  // the text centred on row 25
void StatusRedraw();  // blank rows, name, line text, title (monitor mode 1)
void StatusTitleRow();  // text 24 below the text window, when there is a row for it
void StatusTime(int32_t secondsLeft);  // the time field at row 25, column 72
void StatusTimeMark();  // text 18 below the text window, column 70

}  // namespace morvan
