// The call monitor: low-time warning, time limit end, midnight, the key
// wait's inactivity limit, hang-up and the carrier watch.
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include <string>

using namespace morvan;

namespace {

using doortest::CrLf;
using doortest::DoorTest;
using test::M;
using test::Seconds;

class MonitorTest : public DoorTest {
protected:
    // A caller on the UART in ANSI with the given minutes; the clock starts
    // at tick 0, so the call has used n seconds at Seconds(n - 1).
    void StartCall(const char* minutes) {
        Use("1", "1");
        texts[TextMinutesLeft] = minutes;
        Start();
    }

    const std::string warning = "\a" + CrLf + texts[TextLowTime] + CrLf;
};

TEST_F(MonitorTest, LowTimeWarningComesOnceBelowTheThreshold) {
    StartCall("3");
    M.clock = Seconds(59);  // 120 seconds left
    DoorMonitor(0);
    EXPECT_EQ(M.lineOut, "");
    M.clock = Seconds(60);  // 119 left
    DoorMonitor(0);
    EXPECT_EQ(M.lineOut, warning);
    EXPECT_EQ(State.TimeWarned, 1);
    M.clock = Seconds(70);
    DoorMonitor(0);
    SetTimeLimit(10);
    M.clock = Seconds(600 - 61);
    DoorMonitor(0);
    EXPECT_EQ(M.lineOut, warning);
}

TEST_F(MonitorTest, NoWarningWithThresholdZero) {
    settings[SettingLowTimeSeconds] = 0;
    StartCall("3");
    M.clock = Seconds(170);
    DoorMonitor(0);
    EXPECT_EQ(M.lineOut, "");
}

TEST_F(MonitorTest, WarningWithoutBellIsTheTextAlone) {
    StartCall("3");
    SetAlertBell(0);
    M.clock = Seconds(60);
    DoorMonitor(0);
    EXPECT_EQ(M.lineOut, CrLf + texts[TextLowTime] + CrLf);
}

TEST_F(MonitorTest, OneSecondLeftGoesOnZeroEndsTheCall) {
    StartCall("1");
    M.clock = Seconds(58);
    EXPECT_EQ(TimeLeft(), 1);
    EXPECT_EQ(Cells(25, 72, 9), " 1 min.  ");
    M.clock = Seconds(59);
    EXPECT_EQ(test::Run([] { TimeLeft(); }), 0);
}

TEST_F(MonitorTest, TimeLimitEndMarksTellsAndHangsUp) {
    StartCall("3");
    M.clock = Seconds(179);
    int64_t end = M.clock;
    WatchWaits();
    EXPECT_EQ(test::Run([] { DoorPrint("x"); }), 0);
    EXPECT_EQ(bottomAtWait, Centred(texts[TextHangingUp]));
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
    EXPECT_EQ(test::AttrAt(24, 70), 27);
    EXPECT_EQ(M.lineOut, "x\a" + texts[TextTimeExceeded] + "\x1b[0m");
    ASSERT_EQ(M.dtr.size(), 2u);
    EXPECT_EQ(M.dtr[0].on, 0);
    EXPECT_EQ(M.dtr[0].atTick, end);
    EXPECT_EQ(M.dtr[1].on, 1);
    EXPECT_EQ(M.dtr[1].atTick, end + 55);
    EXPECT_EQ(M.closes, 1);
}

class MonitorTimeRunsOut : public MonitorTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(MonitorTimeRunsOut, TimeRunsOutWithTheStatusLineOffOrPaused) {
    const int16_t show = GetParam();
    settings[SettingStatusLine] = show;
    settings[SettingShowMinutes] = 0;
    StartCall("1");
    EXPECT_EQ(Cells(25, 72, 9), show ? " Paused  " : std::string(9, ' '));
    M.clock = Seconds(59);
    EXPECT_EQ(test::Run([] { DoorMonitor(0); }), 0) << show;
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
}

INSTANTIATE_TEST_SUITE_P(Monitor, MonitorTimeRunsOut, ::testing::Values(int16_t{0}, int16_t{1}),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                             return std::string(info.param ? "Paused" : "StatusLineOff");
                         });

TEST_F(MonitorTest, HangUpShowsTheNoticeAndDropsDtrOnALine) {
    Use("1", "1");
    Start();
    M.clock = 1000;
    DoorHangUp();
    EXPECT_EQ(test::RowText(25), Centred(texts[TextHangingUp]));
    ASSERT_EQ(M.dtr.size(), 2u);
    EXPECT_EQ(M.dtr[0].atTick, 1000);
    EXPECT_EQ(M.dtr[1].atTick, 1055);
}

TEST_F(MonitorTest, LocalHangUpShowsTheNoticeWithoutWaiting) {
    Use("0", "1");
    Start();
    M.clock = 1000;
    DoorHangUp();
    EXPECT_EQ(test::RowText(25), Centred(texts[TextHangingUp]));
    EXPECT_TRUE(M.dtr.empty());
    EXPECT_EQ(M.clock, 1000);
}

// A one-minute call that starts ten seconds before midnight ends 49 seconds
// after it (the first second is counted at the start), without a jump.
TEST_F(MonitorTest, CallCrossingMidnightKeepsCounting) {
    M.clock = TicksPerDay - Seconds(10);
    StartCall("1");
    M.clock = TicksPerDay + Seconds(20);
    EXPECT_EQ(TimeLeft(), 1);
    EXPECT_EQ(Cells(25, 72, 9), " 1 min.  ");
    M.clock = TicksPerDay + Seconds(48);
    EXPECT_EQ(TimeLeft(), 1);
    M.clock = TicksPerDay + Seconds(49);
    EXPECT_EQ(test::Run([] { DoorMonitor(0); }), 0);
}

TEST_F(MonitorTest, InactivityWarnsOnceThenHangsUp) {
    StartCall("180");
    EXPECT_EQ(test::Run([] { KeyWait(); }), 0);
    std::string expected = "\a" + texts[TextInactivityWarning] + CrLf + texts[TextInactivityHangUp] + CrLf + "\x1b[0m";
    EXPECT_EQ(M.lineOut, expected);
    ASSERT_EQ(M.dtr.size(), 2u);
    // Hung up in the first turn past 120 seconds, after the 54-tick notice.
    EXPECT_GE(M.dtr[0].atTick, Seconds(121) + 54);
    EXPECT_LT(M.dtr[0].atTick, Seconds(122) + 54);
}

TEST_F(MonitorTest, KeyEndsTheWaitAndTheNextWaitCountsAfresh) {
    StartCall("180");
    test::PushKeys("a", Seconds(100));
    KeyWait();
    EXPECT_EQ(M.lineOut, "\a" + texts[TextInactivityWarning] + CrLf);
    EXPECT_EQ(DoorInkey(), "a");
    M.lineOut.clear();
    test::PushKeys("b", M.clock + Seconds(80));
    KeyWait();
    EXPECT_EQ(M.lineOut, "");
    EXPECT_EQ(DoorInkey(), "b");
}

// Each wait has its own warning: one that ended after the warning does
// not keep the next from warning again.
TEST_F(MonitorTest, InactivityWarningComesAgainInTheNextWait) {
    StartCall("180");
    const std::string warning = "\a" + texts[TextInactivityWarning] + CrLf;
    test::PushKeys("a", Seconds(100));
    KeyWait();
    EXPECT_EQ(DoorInkey(), "a");
    test::PushKeys("b", M.clock + Seconds(100));
    KeyWait();
    EXPECT_EQ(M.lineOut, warning + warning);
}

struct LeadCase {
    const char* name;
    int64_t keyAt;  // seconds into the wait
    bool warned;
};

// The warning comes once more than 90 seconds of a 120-second limit passed
// (a key is taken within two ticks of its coming).
constexpr LeadCase LeadCases[] = {{"key at 90 seconds", 90, false}, {"key at 91 seconds", 91, true}};

class MonitorLead : public MonitorTest, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(MonitorLead, InactivityWarningThirtySecondsBeforeTheLimit) {
    const LeadCase& c = GetParam();
    StartCall("180");
    M.clock = Seconds(1000);
    test::PushKeys("a", M.clock + Seconds(c.keyAt) + 5);
    KeyWait();
    EXPECT_EQ(M.lineOut, c.warned ? "\a" + texts[TextInactivityWarning] + CrLf : "");
}

INSTANTIATE_TEST_SUITE_P(Monitor, MonitorLead, ::testing::ValuesIn(LeadCases), test::ByName());

// A wait that begins before midnight counts on after it: the warning and
// the hang-up come when they would at any other time.
TEST_F(MonitorTest, InactivityWarningAcrossMidnight) {
    M.clock = TicksPerDay - Seconds(300);
    StartCall("180");
    M.clock = TicksPerDay - Seconds(50);
    test::PushKeys("a", TicksPerDay + Seconds(50));
    KeyWait();
    EXPECT_EQ(M.lineOut, "\a" + texts[TextInactivityWarning] + CrLf);
    EXPECT_EQ(DoorInkey(), "a");
}

TEST_F(MonitorTest, InactivityHangUpAcrossMidnight) {
    int64_t start = TicksPerDay - Seconds(50);
    M.clock = TicksPerDay - Seconds(300);
    StartCall("180");
    M.clock = start;
    EXPECT_EQ(test::Run([] { KeyWait(); }), 0);
    ASSERT_EQ(M.dtr.size(), 2u);
    EXPECT_GE(M.dtr[0].atTick, start + Seconds(121) + 54 - 18);
    EXPECT_LT(M.dtr[0].atTick, start + Seconds(122) + 54);
}

// The pass that follows a new limit shows it and may end the call.
TEST_F(MonitorTest, SetTimeLimitRunsTheMonitor) {
    StartCall("180");
    M.clock = Seconds(30);
    SetTimeLimit(10);
    EXPECT_EQ(Cells(25, 72, 9), " 10 min. ");
    EXPECT_EQ(test::Run([] { SetTimeLimit(0); }), 0);
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
}

TEST_F(MonitorTest, ShortInactivityLimitWarnsInTheFirstTurn) {
    StartCall("180");
    State.InactivityLimit = 20;
    test::PushKeys("a", 2);
    KeyWait();
    EXPECT_EQ(M.lineOut, "\a" + texts[TextInactivityWarning] + CrLf);
}

TEST_F(MonitorTest, LostCarrierEndsTheDoorAfterTheNotice) {
    StartCall("180");
    test::DropCarrier(100);
    M.clock = 100;
    WatchWaits();
    EXPECT_EQ(test::Run([] { SysopKeys(); }), 0);
    EXPECT_EQ(bottomAtWait, Centred(texts[TextNoCarrier]));
    EXPECT_EQ(M.clock, 118);
    EXPECT_EQ(M.closes, 1);
}

TEST_F(MonitorTest, CarrierWatchOffIgnoresTheLoss) {
    settings[SettingCarrierWatch] = 0;
    StartCall("180");
    test::DropCarrier(0);
    SysopKeys();
    EXPECT_EQ(KeyReady(), 0);
    EXPECT_EQ(M.closes, 0);
}

TEST_F(MonitorTest, MonitorModeOtherThanZeroOrOneDoesNothing) {
    StartCall("1");
    M.clock = Seconds(59);
    MarkTimeField();
    DoorMonitor(2);
    EXPECT_TRUE(TimeFieldMarked());
    EXPECT_EQ(M.lineOut, "");
}

}  // namespace
