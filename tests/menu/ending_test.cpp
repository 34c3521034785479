// How the whole program ends: the final wait for Enter, carrier loss and
// the time limit there, the low-time warning, and a start-up that fails.
#include "tests/case_name.h"
#include "tests/menu/program.h"

#include <vector>

namespace morvan {

namespace program {
namespace {

constexpr int64_t Later = 100;  // a tick well inside the final wait
constexpr std::string_view LowTime =
    "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";

struct FinalCr {
    const char* name;
    bool othersFirst;  // LF and other bytes and keys before the CR
    bool fromCaller;
};

class FinalWait : public Program, public ::testing::WithParamInterface<FinalCr> {};

// Only a CR ends the wait, from either side; the sysop's hot-keys are not
// read there, so Alt-X is dropped like any other key.
TEST_P(FinalWait, FinalWaitEndsOnlyOnCarriageReturn) {
    const FinalCr& c = GetParam();
    DropFile(DoorSysPath, DoorSys("GR"));
    test::PushKeys("\r");
    if (c.othersFirst) {
        test::PushLine("\n\na");
        test::PushExtended(72);
        test::PushAlt(45);
        test::PushKeys("q\n");
    }
    if (c.fromCaller) test::PushLine("\r", Later);
    else test::PushKeys("\r", Later);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(test::M.clock, Later);
    EXPECT_TRUE(test::M.lineIn.empty());
    EXPECT_TRUE(test::M.keys.empty());
    EXPECT_TRUE(test::M.dtr.empty());
    EXPECT_EQ(test::M.closes, 1);
    EXPECT_EQ(test::PageRow(25), Returning);
}

INSTANTIATE_TEST_SUITE_P(Ending, FinalWait,
                         ::testing::Values(FinalCr{"caller's CR", false, true},
                                           FinalCr{"sysop's Enter", false, false},
                                           FinalCr{"caller's CR after others", true, true},
                                           FinalCr{"sysop's Enter after others", true, false}),
                         test::ByName());

// A caller who hangs up at the final wait frees the node at once instead
// of holding it until the time limit.
TEST_F(Program, CarrierLossAtTheFinalWaitEndsTheDoor) {
    DropFile(DoorSysPath, DoorSys("GR"));
    test::PushKeys("\r");
    test::DropCarrier(Later);
    test::M.onTickWait = TakeShot;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(PageRow(25, RowForm::Whole, Taken.data()),
              Padded(Cat({Blanks(23), "No Carrier, Communication Lost."})));
    EXPECT_EQ(PageRow(25, RowForm::Attributes, Taken.data()), std::string(TextCols, 27));
    EXPECT_EQ(test::M.clock, Later + 18);  // the notice's pause, then the end
    EXPECT_TRUE(test::M.dtr.empty());      // no hang-up: the caller is gone
    EXPECT_EQ(test::M.closes, 1);
    EXPECT_EQ(test::PageRow(25), Returning);
}

struct CallStart {
    const char* name;
    int64_t start;
};

class TimeLimitAtFinalWait : public Program, public ::testing::WithParamInterface<CallStart> {};

// One minute in the drop file: the call ends in the wait's 59th second,
// also when it started 30 seconds before midnight.
TEST_P(TimeLimitAtFinalWait, TimeLimitEndsTheCallAtTheFinalWait) {
    const int64_t start = GetParam().start;
    test::M.clock = start;
    DropFile(DoorSysPath, DoorSys("GR", 1));
    test::PushKeys("\r");
    test::M.onTickWait = TakeShot;
    ASSERT_EQ(Run(), 0);
    const int64_t end = start + test::Seconds(59);
    ASSERT_EQ(test::M.dtr.size(), 2u);
    EXPECT_EQ(test::M.dtr[0].on, 0);
    EXPECT_EQ(test::M.dtr[0].atTick, end);
    EXPECT_EQ(test::M.dtr[1].on, 1);
    EXPECT_EQ(test::M.dtr[1].atTick, end + 55);
    EXPECT_EQ(PageRow(25, RowForm::Whole, Taken.data()), Padded(Cat({Blanks(32), " Hanging Up..."})));
    EXPECT_EQ(test::PageRow(24).substr(69, 10), "Exceeded  ");
    for (int col = 70; col <= 79; ++col) EXPECT_EQ(test::AttrAt(24, col), 27);
    EXPECT_TRUE(test::M.lineOut.ends_with(
        "Press [Enter] to quit this Program.\r\n"
        "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n\x1b[0m"));
    EXPECT_EQ(Count(test::M.lineOut, LowTime), 1u);
    EXPECT_EQ(test::PageRow(25), Returning);
}

INSTANTIATE_TEST_SUITE_P(Ending, TimeLimitAtFinalWait,
                         ::testing::Values(CallStart{"at the first tick", 0},
                                           CallStart{"30 seconds before midnight",
                                                     TicksPerDay - test::Seconds(30)}),
                         test::ByName());

struct EnterAt {
    int64_t enterAt;
    size_t warnings;
};

class LowTimeWarning : public Program, public ::testing::WithParamInterface<EnterAt> {};

// Three minutes: the warning comes in the pass that finds 119 seconds left
// (the call's 60th second), not at 120, and only once.
TEST_P(LowTimeWarning, LowTimeWarningComesOnceAt119SecondsLeft) {
    const EnterAt& c = GetParam();
    DropFile(DoorSysPath, DoorSys("GR", 3));
    test::PushKeys("\r");
    test::PushKeys("\r", c.enterAt);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Count(test::M.lineOut, LowTime), c.warnings);
    EXPECT_TRUE(test::M.dtr.empty());
}

INSTANTIATE_TEST_SUITE_P(Ending, LowTimeWarning,
                         ::testing::Values(EnterAt{test::Seconds(59), 0}, EnterAt{test::Seconds(60), 1},
                                           EnterAt{test::Seconds(170), 1}),
                         [](const ::testing::TestParamInfo<EnterAt>& info) {
                             const int64_t seconds = info.param.enterAt / test::Seconds(1);
                             return "EnterAfter" + std::to_string(seconds) + "Seconds";
                         });

TEST_F(Program, MissingDropFileEndsBeforeTheLineIsOpened) {
    test::M.commandTail = " c:\\bbs\\door.sys";
    EXPECT_EQ(Run(), 1);
    const std::string message = "ERROR: C:\\BBS\\DOOR.SYS not found or BBS type not recognized";
    EXPECT_EQ(test::PageRow(1), Padded(""));
    EXPECT_EQ(test::PageRow(2), Padded(message));
    EXPECT_EQ(test::M.reports, std::vector<std::string>{message});
    EXPECT_EQ(test::M.openedPort, 0);
    EXPECT_EQ(test::M.lineOut, "");
    EXPECT_TRUE(test::M.batchRuns.empty());
}

}  // namespace
}  // namespace program

}  // namespace morvan
