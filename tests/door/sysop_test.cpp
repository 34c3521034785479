// The sysop's poll: its order, each hot-key with its guards, the shell's
// screen steps, and that no byte from the caller's line is a hot-key.
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include "platform/video.h"

#include <string>

using namespace morvan;

namespace {

using doortest::CrLf;
using doortest::DoorTest;
using test::M;
using test::Seconds;

constexpr uint8_t AltR = 19, AltX = 45, AltH = 35, AltJ = 36, AltC = 46;
constexpr uint8_t AltMinus = 130, AltEquals = 131;

class SysopTest : public DoorTest {
protected:
    // A caller on the UART in ANSI, the clock well into the call.
    void StartCall() {
        Use("1", "1");
        Start();
        M.clock = Seconds(600);
    }

    static int Poll() { return test::Run([] { SysopKeys(); }); }
};

struct ExitKeyCase {
    uint8_t scan;
    int16_t exitKeys;  // setting 12
    bool ends;
};

constexpr ExitKeyCase ExitKeyCases[] = {
    {AltR, 1, true}, {AltX, 1, true}, {AltR, 0, false}, {AltX, 0, false}, {AltR, 2, false},
};

class SysopExitKey : public SysopTest, public ::testing::WithParamInterface<ExitKeyCase> {};

TEST_P(SysopExitKey, ExitKeysEndTheDoorWithoutHangingUpOnlyWhenAllowed) {
    const ExitKeyCase& c = GetParam();
    settings[SettingExitKeys] = c.exitKeys;
    StartCall();
    test::PushAlt(c.scan);
    EXPECT_EQ(Poll(), c.ends ? 0 : -1);
    EXPECT_TRUE(M.keys.empty());  // read even when it does nothing
    EXPECT_TRUE(M.dtr.empty());
    EXPECT_EQ(M.closes, c.ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Sysop, SysopExitKey, ::testing::ValuesIn(ExitKeyCases),
                         [](const ::testing::TestParamInfo<ExitKeyCase>& info) {
                             return std::string(info.param.scan == AltR ? "AltR" : "AltX") +
                                    "WithExitKeys" + std::to_string(info.param.exitKeys);
                         });

TEST_F(SysopTest, HangUpKeyDropsDtrThenExits) {
    StartCall();
    test::PushAlt(AltH);
    int64_t at = M.clock;
    EXPECT_EQ(Poll(), 0);
    ASSERT_EQ(M.dtr.size(), 2u);
    EXPECT_EQ(M.dtr[0].on, 0);
    EXPECT_EQ(M.dtr[0].atTick, at);
    EXPECT_EQ(M.dtr[1].on, 1);
    EXPECT_EQ(M.dtr[1].atTick, at + 55);
    EXPECT_EQ(M.closes, 1);
    EXPECT_EQ(M.lineOut, "\x1b[0m");
}

TEST_F(SysopTest, HangUpKeyInLocalModeLeavesDtrAlone) {
    Start();
    M.clock = Seconds(600);
    test::PushAlt(AltH);
    M.onTickWait = [] { ADD_FAILURE() << "a hang-up without a line waited"; };
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(M.dtr.empty());
    EXPECT_EQ(M.clock, Seconds(600));
}

struct MinuteCase {
    const char* name;
    uint8_t scan;
    int16_t timeKeys;     // setting 14
    int16_t showMinutes;  // setting 9
    int32_t moved;        // seconds of the caller's time gained
};

constexpr MinuteCase MinuteCases[] = {
    {"less", AltMinus, 1, 1, -60},
    {"more", AltEquals, 1, 1, 60},
    {"less, time keys off", AltMinus, 0, 1, 0},
    {"more, time keys off", AltEquals, 0, 1, 0},
    {"less, minutes hidden", AltMinus, 1, 0, 0},
    {"more, minutes hidden", AltEquals, 1, 0, 0},
    {"more, minutes shown as paused", AltEquals, 1, 2, 60},  // any non-zero 9
    {"more, time keys 2", AltEquals, 2, 1, 0},               // only 14 at 1
};

class SysopMinuteKey : public SysopTest, public ::testing::WithParamInterface<MinuteCase> {};

TEST_P(SysopMinuteKey, MinuteKeysMoveTheCallersTimeByExactlySixtySeconds) {
    const MinuteCase& c = GetParam();
    settings[SettingTimeKeys] = c.timeKeys;
    settings[SettingShowMinutes] = c.showMinutes;
    StartCall();
    int32_t before = State.TimeLimit - DoorElapsed();
    test::PushAlt(c.scan);
    SysopKeys();
    EXPECT_TRUE(M.keys.empty());
    EXPECT_EQ(State.TimeLimit - DoorElapsed(), before + c.moved);
}

INSTANTIATE_TEST_SUITE_P(Sysop, SysopMinuteKey, ::testing::ValuesIn(MinuteCases), test::ByName());

// Taking a minute when less than one is left ends the call at the next pass.
TEST_F(SysopTest, TakingTheLastMinuteEndsTheCall) {
    texts[TextMinutesLeft] = "1";
    Use("1", "1");
    Start();
    M.clock = Seconds(10);
    test::PushAlt(AltMinus);
    SysopKeys();
    EXPECT_EQ(test::Run([] { DoorMonitor(0); }), 0);
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
}

// In the call's first minute a later start would read as a day gone by.
TEST_F(SysopTest, MinuteGivenInTheFirstMinuteKeepsTheCallGoing) {
    StartCall();
    M.clock = Seconds(5);
    int32_t before = State.TimeLimit - DoorElapsed();
    test::PushAlt(AltEquals);
    SysopKeys();
    M.clock = Seconds(30);
    EXPECT_EQ(test::Run([] { DoorMonitor(0); }), -1);
    EXPECT_EQ(State.TimeLimit - DoorElapsed(), before + 60 - 25);
}

// A second minute given straight after the first finds less than a minute
// used, as at the call's start.
TEST_F(SysopTest, MinutesGivenTwiceInARowKeepTheCallGoing) {
    StartCall();
    M.clock = Seconds(90);
    int32_t before = State.TimeLimit - DoorElapsed();
    test::PushAlt(AltEquals);
    test::PushAlt(AltEquals);
    SysopKeys();
    SysopKeys();
    EXPECT_EQ(test::Run([] { DoorMonitor(0); }), -1);
    EXPECT_EQ(State.TimeLimit - DoorElapsed(), before + 120);
}

struct RearmCase {
    int32_t secondsLeft;  // before the minute is given
    bool rearmed;
};

// The warning comes again only once the time falls below the threshold
// again, not straight after a minute that leaves the caller below it.
constexpr RearmCase RearmCases[] = {
    {100, true},  // 160 left: above 120
    {59, false},  // 119 left: still below the threshold
    {60, true},   // 120 left: not below it
};

class SysopRearm : public SysopTest, public ::testing::WithParamInterface<RearmCase> {};

TEST_P(SysopRearm, MoreTimeReArmsTheLowTimeWarningByTheTimeLeft) {
    const RearmCase& c = GetParam();
    texts[TextMinutesLeft] = "10";
    Use("1", "1");
    Start();
    M.clock = Seconds(600 - 1 - c.secondsLeft);
    DoorMonitor(0);
    ASSERT_EQ(State.TimeWarned, 1);
    test::PushAlt(AltEquals);
    SysopKeys();
    EXPECT_EQ(State.TimeWarned, c.rearmed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sysop, SysopRearm, ::testing::ValuesIn(RearmCases),
                         [](const ::testing::TestParamInfo<RearmCase>& info) {
                             return std::to_string(info.param.secondsLeft) + "SecondsLeft";
                         });

TEST_F(SysopTest, OneHotKeyPerPollAndOtherAltKeysDropped) {
    StartCall();
    int32_t before = State.TimeLimit - DoorElapsed();
    test::PushAlt(30);  // Alt-A: no hot-key
    test::PushAlt(AltMinus);
    test::PushAlt(AltMinus);
    test::PushKeys("a");
    SysopKeys();
    EXPECT_EQ(M.keys.size(), 3u);
    SysopKeys();
    SysopKeys();
    EXPECT_EQ(State.TimeLimit - DoorElapsed(), before - 120);
    SysopKeys();  // an ordinary key is not the poll's to take
    ASSERT_EQ(M.keys.size(), 1u);
    EXPECT_EQ(DoorInkey(), "a");
}

// Bytes from the line are the caller's: ESC and a letter is no Alt key.
TEST_F(SysopTest, CallersEscapeAndLetterIsNoHotKey) {
    StartCall();
    test::PushLine("\x1bx\x1bh\x1bj\x1b" "c\x1br\x1b-\x1b=");
    while (!M.lineIn.empty()) {
        EXPECT_EQ(Poll(), -1);
        KeyWait();
        EXPECT_EQ(DoorInkey().size(), 1u);
    }
    EXPECT_EQ(M.shellRuns, 0);
    EXPECT_TRUE(M.dtr.empty());
    EXPECT_EQ(Settings[SettingChatActive], 0);
    EXPECT_EQ(M.lineOut, "");
}

// The screen as the shell starts: what the door left, and the poll then.
inline std::string shellRows[26];
inline VideoCursor shellCursor;
inline int16_t shellLocalRow, shellBusy;
inline size_t shellKeysLeft;

void AtShell() {
    for (int row = 1; row <= 25; ++row) shellRows[row] = test::PageRow(row, test::RowForm::Trimmed);
    shellCursor = HardwareCursor;
    shellLocalRow = Local.CursorRow;
    shellBusy = State.HotKeyBusy;
    test::PushAlt(AltX);
    SysopKeys();  // no hot-key while the shell runs
    shellKeysLeft = M.keys.size();
}

TEST_F(SysopTest, ShellStepsOnBothScreens) {
    StartCall();
    DoorPrint("menu text");
    M.lineOut.clear();
    M.onShell = AtShell;
    test::PushAlt(AltJ);
    SysopKeys();
    EXPECT_EQ(M.shellRuns, 1);
    EXPECT_EQ(shellBusy, 1);
    EXPECT_EQ(shellKeysLeft, 1u);
    EXPECT_EQ(shellRows[1], "");
    EXPECT_EQ(shellRows[2], "Sysop DOS Shell Function:");
    EXPECT_EQ(shellRows[3], "");
    EXPECT_EQ(shellRows[4], "Type EXIT to return to door");
    for (int row = 5; row <= 25; ++row) EXPECT_EQ(shellRows[row], "") << row;
    EXPECT_EQ(shellCursor.row0, 4);
    EXPECT_EQ(shellCursor.col0, 0);
    EXPECT_EQ(shellLocalRow, 5);
    EXPECT_EQ(M.lineOut, CrLf + texts[TextShellNotice] + CrLf + CrLf + texts[TextShellReturn] + CrLf + CrLf);
    // Back: the status line redrawn, the notice at the top over the banner.
    EXPECT_EQ(test::PageRow(3, test::RowForm::Trimmed),
              "The Sysop has Returned from DOS, Thanks for Waiting!");
    EXPECT_EQ(test::PageRow(4, test::RowForm::Trimmed), "Type EXIT to return to door");
    EXPECT_EQ(test::PageRow(24), doortest::Title());
    EXPECT_EQ(Cells(25, 2, 10), "John Smith");
    EXPECT_EQ(Settings[SettingSysopReturned], 1);
    EXPECT_EQ(State.HotKeyBusy, 0);
    // The Alt-X typed during the shell is for the next poll.
    EXPECT_EQ(Poll(), 0);
}

// The caller's time runs on in the shell: a limit passed meanwhile ends
// the call at the redraw after it, before the return notice.
TEST_F(SysopTest, TimeUsedUpInTheShellEndsTheCallOnReturn) {
    texts[TextMinutesLeft] = "15";
    StartCall();
    M.onShell = [] { M.clock += Seconds(600); };
    test::PushAlt(AltJ);
    EXPECT_EQ(Poll(), 0);
    EXPECT_NE(M.lineOut.find(texts[TextTimeExceeded]), std::string::npos);
    EXPECT_EQ(M.lineOut.find(texts[TextShellReturn]), std::string::npos);
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
}

struct ShellRowCase {
    int16_t asked, used;
};

class SysopShellRow : public SysopTest, public ::testing::WithParamInterface<ShellRowCase> {};

// A row outside the text window is taken to its nearest edge.
TEST_P(SysopShellRow, ShellStartsAtTheShellRowSetting) {
    const auto [asked, used] = GetParam();
    settings[SettingShellRow] = asked;
    StartCall();
    M.onShell = AtShell;
    test::PushAlt(AltJ);
    SysopKeys();
    EXPECT_EQ(shellCursor.row0, used - 1);
    EXPECT_EQ(shellLocalRow, used);
}

INSTANTIATE_TEST_SUITE_P(Sysop, SysopShellRow,
                         ::testing::Values(ShellRowCase{9, 9}, ShellRowCase{23, 23},
                                           ShellRowCase{40, 23}, ShellRowCase{0, 1},
                                           ShellRowCase{-5, 1}),
                         [](const ::testing::TestParamInfo<ShellRowCase>& info) {
                             const int asked = info.param.asked;
                             return asked < 0 ? "RowMinus" + std::to_string(-asked)
                                              : "Row" + std::to_string(asked);
                         });

// The carrier is tested first, but the hot-key read in that poll runs
// before the carrier-loss exit.
TEST_F(SysopTest, ShellBeforeTheCarrierLossExitOfTheSamePoll) {
    StartCall();
    test::DropCarrier(M.clock);
    test::PushAlt(AltJ);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(M.shellRuns, 1);
    EXPECT_EQ(M.lineOut, CrLf + texts[TextShellNotice] + CrLf + CrLf + texts[TextShellReturn] + CrLf + CrLf +
                             "\x1b[0m");
    EXPECT_EQ(M.closes, 1);
}

// A carrier lost during the shell is found by the poll after it.
TEST_F(SysopTest, CarrierLostDuringTheShellEndsAtTheNextPoll) {
    StartCall();
    M.onShell = [] { test::DropCarrier(M.clock); };
    test::PushAlt(AltJ);
    SysopKeys();
    WatchWaits();
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(bottomAtWait, Centred(texts[TextNoCarrier]));
}

TEST_F(SysopTest, StartUpPollEndsADoorWhoseCallerIsGone) {
    Use("1", "1");
    test::DropCarrier(0);
    WatchWaits();
    EXPECT_EQ(test::Run([&] { Start(); }), 0);
    EXPECT_EQ(M.closes, 1);
    EXPECT_EQ(bottomAtWait, Centred(texts[TextNoCarrier]));
    EXPECT_EQ(M.clock, 18);
    EXPECT_EQ(M.lineOut, "\x1b[0m");  // ended before the screens were cleared
}

TEST_F(SysopTest, StartUpPollRunsAHotKeyTypedAhead) {
    Use("1", "1");
    test::PushAlt(AltX);
    EXPECT_EQ(test::Run([&] { Start(); }), 0);
    EXPECT_EQ(M.closes, 1);
}

TEST_F(SysopTest, KeyWaitWatchesTheCarrier) {
    StartCall();
    test::DropCarrier(M.clock + 500);
    EXPECT_EQ(test::Run([] { KeyWait(); }), 0);
    // Found within the turn it happened in, then the notice's 18 ticks.
    EXPECT_GE(M.clock, Seconds(600) + 500 + 18);
    EXPECT_LE(M.clock, Seconds(600) + 500 + 18 + 2);
}

TEST_F(SysopTest, KeyWaitWatchesTheHotKeys) {
    StartCall();
    test::PushAlt(AltX, M.clock + 200);
    EXPECT_EQ(test::Run([] { KeyWait(); }), 0);
    EXPECT_LE(M.clock, Seconds(600) + 200 + 2);
}

TEST_F(SysopTest, KeyReadyWatchesTheCarrier) {
    StartCall();
    test::DropCarrier(M.clock);
    WatchWaits();
    EXPECT_EQ(test::Run([] { KeyReady(); }), 0);
    EXPECT_EQ(bottomAtWait, Centred(texts[TextNoCarrier]));
}

// A long chat or shell inside a key wait is no inactivity of the caller's:
// the wait counts afresh from its end, and warns again before a hang-up.
struct HotKey {
    const char* name;
    uint8_t scan;
};

class SysopKeyWaitHotKey : public SysopTest, public ::testing::WithParamInterface<HotKey> {};

TEST_P(SysopKeyWaitHotKey, ChatOrShellInsideAKeyWaitRestartsItsIdleTime) {
    const uint8_t scan = GetParam().scan;
    StartCall();
    const int64_t start = M.clock;
    test::PushAlt(scan, start + Seconds(100));  // after the wait's warning
    if (scan == AltC) test::PushKeys("\x1b", start + Seconds(400));  // the chat's end
    M.onShell = [] { M.clock += Seconds(300); };
    test::PushLine("k", start + Seconds(400) + Seconds(110));
    EXPECT_EQ(test::Run([] { KeyWait(); }), -1);
    EXPECT_EQ(DoorInkey(), "k");
    const std::string warning = "\a" + texts[TextInactivityWarning] + CrLf;
    size_t first = M.lineOut.find(warning);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(M.lineOut.find(warning, first + 1), std::string::npos);
    EXPECT_EQ(M.lineOut.find(texts[TextInactivityHangUp]), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sysop, SysopKeyWaitHotKey,
                         ::testing::Values(HotKey{"chat", AltC}, HotKey{"shell", AltJ}),
                         test::ByName());

}  // namespace
