// The door library: its tables, its state and its public routines.
// One instance of each record lives for the whole run (door/state.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

extern DoorTexts Texts;
extern DoorSettings Settings;
extern DoorState State;
// The tables and state as at program start (for tests that run many doors).
void DoorReset();

// ---- Start-up and shutdown ---------------------------------------------
void DoorInit(const DoorTexts& texts, const DoorSettings& settings,
              int16_t& lineMode, int16_t flowControl, int16_t& irqWord);
[[noreturn]] void DoorExit();
// The same ending with another exit status (a fatal error is not a success).
[[noreturn]] void DoorExitWith(int16_t status);
void StartTimeLimit();

// ---- Setters and the getter ---------------------------------------------
void SetDoorText(int16_t index, std::string_view text);
void SetDoorSetting(int16_t index, int16_t value);
void SetCarrierWatch(int16_t on);
void SetExitKeys(int16_t on);
void SetTimeKeys(int16_t on);
void SetDisplayKeys(int16_t on);
void SetGraphicsLevel(int16_t level);
int16_t GetGraphicsLevel();
void SetAlertBell(int16_t on);
void SetDtr(int16_t on);
void SetTimeLimit(int16_t minutes);
void SetInactivityMinutes(int16_t minutes);
// LocalAvatar for a graphics level: setting 19, for an AVATAR caller or
// in local mode only.
int16_t LocalAvatarFor(int16_t level);

// ---- Output and colour -------------------------------------------------
void DoorPrint(std::string_view text);
void DoorPrintLine(std::string_view text);
void DoorNewLine(int16_t count);
void DoorBackspace(int16_t count);
void DoorCls();
// The text with a leading form feed as the clear DoorCls sends the caller.
std::string DoorLeadingClear(std::string_view text);
void DoorColor(int16_t foreground, int16_t background);
void DoorResetColor();
std::string DoorCenter(std::string_view text);
std::string ProperName(std::string_view text);
// Only a to z change: DOS upper-cases no other byte.
char UpperCase(char c);
std::string UpperText(std::string_view text);
std::string NumText(int32_t n);
// The leading decimal number (blanks, sign, digits, fraction) rounded half
// to even; nothing when the text starts with no number. The magnitude
// saturates far beyond 32 bits, so range checks stay meaningful.
std::optional<int64_t> RoundedLeadingNumber(std::string_view text);

// ---- Input ---------------------------------------------------------------
std::string DoorInkey();
void DoorFlushInput();
int16_t KeyCode(std::string_view key);
// What KeyRead gave as a key text: empty, one byte, or NUL and scan code.
std::string KeyText(int16_t code);

// ---- Call monitor ----------------------------------------------------------
inline constexpr int32_t DoorSecondsPerDay = 87391;
int32_t DoorClock();  // timer-tick seconds: TickCount() / 18
int32_t DoorElapsed();  // seconds since StartTime, across midnight
// Door-clock seconds from one reading to another; a call is taken to last
// under a day, so a negative difference means midnight has passed.
int32_t SecondsSince(int32_t from, int32_t now);
void DoorMonitor(int16_t mode);
int16_t TimeLeft();
int16_t KeyReady();
void KeyWait();
// The idle time of the key wait under way counts afresh, warning included:
// the sysop's chat and shell are no inactivity of the caller's.
void IdleRestart();
void DoorHangUp();
void DoorWrite(std::string_view text);
void LineSend(std::string_view text);
void LineBell();
[[noreturn]] void TimeExpired();

// ---- Sysop keys ------------------------------------------------------------
void SysopKeys();
void SysopChat();  // until the sysop presses ESC
// With setting 7 on, a lost carrier ends the door.
void CarrierWatch();
[[noreturn]] void NoCarrierExit();

// ---- Status line -------------------------------------------------------------
void StatusClear();
void StatusWrite(std::string_view text);
void StatusRedraw();  // blank rows, name, line text, title (monitor mode 1)
void StatusTime(int32_t secondsLeft);  // the time field at row 25, column 72
void StatusTimeMark();  // text 18 below the text window, column 70
