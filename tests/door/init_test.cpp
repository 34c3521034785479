// Door start-up and shutdown: the screen, the line, FOSSIL or UART, the
// clock, and every way DoorExit leaves the caller's terminal.
#include "door/calllog.h"
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include "platform/video.h"

#include <cstdio>
#include <string>

using namespace morvan;

namespace {

using doortest::DoorTest;
using test::M;

class InitTest : public DoorTest {
protected:
    // DoorExit ends the program, so it goes through test::Run, which hands back the exit status.
    int Exit() { return test::Run([] { DoorExit(); }); }

    // Counts recorded interrupts by number and whole AX, so a call with the same function but
    // another subfunction is not counted.
    static int CallsTo(int16_t interrupt, uint16_t ax) {
        int n = 0;
        for (const test::IntCallRecord& call : M.intCalls)
            if (call.interrupt == interrupt && call.in.ax == ax) ++n;
        return n;
    }

    static bool ScreenBlank() {
        for (int row = 1; row <= 25; ++row)
            if (test::PageRow(row) != std::string(80, ' ')) return false;
        return true;
    }
};

// The FOSSIL is set to answer on purpose: the count of 0 then shows that local mode never asks,
// not merely that nobody replied. Text is printed before the exit so that the blank screen proves
// a clear.
TEST_F(InitTest, LocalModeOpensNoLineAndClearsTheScreenAtExit) {
    M.fossilAnswer = 0x1954;
    Start();
    EXPECT_EQ(lineMode, -1);
    EXPECT_EQ(State.LineMode, -1);
    EXPECT_EQ(State.LocalMode, 1);
    EXPECT_EQ(CallsTo(0x14, 0x0400), 0);
    EXPECT_FALSE(M.lineOpen);
    EXPECT_EQ(M.openedPort, 0);
    EXPECT_EQ(texts[TextBaud], Texts[TextBaud]);
    DoorPrint("menu text");
    EXPECT_EQ(Exit(), 0);
    EXPECT_TRUE(ScreenBlank());
    EXPECT_EQ(M.closes, 0);
    EXPECT_EQ(HardwareCursor.row0, 0);
    EXPECT_EQ(HardwareCursor.col0, 0);
}

// A drop file that says local while a line is set for every call (a BBS's
// standard-I/O door): the call is on that line. Without a drop file the
// sysop's own local mode stays local.
struct LineSetCase {
    const char* name;
    int16_t kind, port, local;
};

class InitLineSet : public InitTest, public ::testing::WithParamInterface<LineSetCase> {};

// The drop-file kind reaches the door through the call log, so CallLogBegin and CallLogCaller must
// run before Start. The fixture's port text is "0" in both rows; only kind 8 turns that into port
// 1, while kind 0 stays local.
TEST_P(InitLineSet, TheLineSetForEveryCallWinsOverADropFilesLocal) {
    const LineSetCase& c = GetParam();
    M.lineSet = true;
    M.fossilAnswer = 0x1954;
    CallLogBegin();
    CallLogCaller(c.kind, "", "");
    Start();
    EXPECT_EQ(M.openedPort, c.port);
    EXPECT_EQ(State.LocalMode, c.local);
}

INSTANTIATE_TEST_SUITE_P(Init, InitLineSet,
                         ::testing::Values(LineSetCase{"a drop file's local", 8, 1, 0},
                                           LineSetCase{"no drop file", 0, 0, 1}),
                         test::ByName());

// DoorInit changes lineMode to tell what it chose: -1 local, 0 FOSSIL, 1 UART. The FOSSIL's answer
// comes back in irqWord. The suffix goes only into the door's own Texts, and the texts passed in
// stay as they were.
TEST_F(InitTest, FossilThatAnswersCarriesTheLine) {
    Use("2", "2");
    M.fossilAnswer = 0x1954;
    Start();
    ASSERT_EQ(CallsTo(0x14, 0x0400), 1);
    for (const test::IntCallRecord& call : M.intCalls) {
        if (call.interrupt == 0x14) {
            EXPECT_EQ(call.in.dx, 1);  // FOSSIL counts from 0
        }
    }
    EXPECT_EQ(lineMode, 0);
    EXPECT_EQ(M.openedPort, 2);
    EXPECT_EQ(M.openedFossil, 1);
    EXPECT_EQ(M.openedFlow, 2);
    EXPECT_EQ(M.watchMode, 1);
    EXPECT_EQ(irqWord, 0x1954);
    EXPECT_EQ(Texts[TextBaud], "9600 BAUD,N,8,1 (Fossil)");
    EXPECT_EQ(texts[TextBaud], "9600 BAUD,N,8,1");
}

// No answer is set, so the single query fails and start-up falls back to the UART: lineMode goes
// from 0 to 1 and the baud text gets no suffix.
TEST_F(InitTest, WithoutFossilTheUartCarriesTheLine) {
    Use("1", "2");
    Start();
    EXPECT_EQ(CallsTo(0x14, 0x0400), 1);
    EXPECT_EQ(lineMode, 1);
    EXPECT_EQ(M.openedPort, 1);
    EXPECT_EQ(M.openedFossil, 0);
    EXPECT_EQ(M.watchMode, 1);
    EXPECT_EQ(Texts[TextBaud], "9600 BAUD,N,8,1");
}

TEST_F(InitTest, UartAskedForSkipsTheFossilQuery) {
    Use("1", "2");
    // A 1 on entry is a request for the UART. The FOSSIL would answer here, so the count of 0
    // proves the query was skipped.
    lineMode = 1;
    M.fossilAnswer = 0x1954;
    Start();
    EXPECT_EQ(CallsTo(0x14, 0x0400), 0);
    EXPECT_EQ(lineMode, 1);
    EXPECT_EQ(M.openedFossil, 0);
}

// Start-up clears both screens and sends nothing else to the caller.
TEST_F(InitTest, StartUpSendsOnlyTheClear) {
    Use("1", "2");
    // Called directly because Start empties lineOut afterwards, which would hide the very byte
    // under test.
    DoorInit(texts, settings, lineMode, 2, irqWord);
    EXPECT_EQ(M.lineOut, "\f");
    EXPECT_EQ(Local.Attribute, 3);
    EXPECT_EQ(State.PortNumber, 1);
    EXPECT_EQ(State.GraphicsLevel, 2);
    EXPECT_EQ(State.TimeLimit, 180 * 60);
    EXPECT_EQ(State.StartTime, -1);
    EXPECT_EQ(State.InactivityLimit, 120);
    EXPECT_EQ(State.AlertBell, "\a");
    EXPECT_EQ(M.hangupHandler, &HangupSignalExit);  // logged, then NoCarrierExit
    EXPECT_EQ(M.terminateHandler, &TerminateSignalExit);  // logged, then DoorExit
}

struct ExitCase {
    const char* graphics;
    const char* sent;
};

constexpr ExitCase ExitCases[] = {
    {"0", ""},
    {"1", "\x1b[0m"},
    {"2", "\x1b[0m"},
    {"-1", "\x1b[0m"},  // plain for output, but the reset goes to every level but 0
};

class InitExit : public InitTest, public ::testing::WithParamInterface<ExitCase> {};

// A colour is set first so there is something to reset, and lineOut is emptied so that only the
// exit's bytes remain. Unlike local mode, the page is kept: the menu line stays on row 1.
TEST_P(InitExit, ExitWithALineResetsColourAndLeavesTheScreen) {
    const ExitCase& c = GetParam();
    Use("1", c.graphics);
    Start();
    DoorColor(14, 1);
    DoorPrint("last menu line");
    M.lineOut.clear();
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(M.lineOut, c.sent);
    EXPECT_EQ(M.closes, 1);
    EXPECT_EQ(Cells(1, 1, 14), "last menu line");
    std::string bottom(80, ' ');
    // The notice has 21 characters, so centring starts at (80 - 21) / 2 - 1 = 28, counted from 0.
    // Replacing as many spaces keeps the row at 80.
    bottom.replace(28, 21, "  Returning to BBS...");
    EXPECT_EQ(test::PageRow(25), bottom);
    EXPECT_EQ(test::PageRow(24), doortest::Title());
}

INSTANTIATE_TEST_SUITE_P(Init, InitExit, ::testing::ValuesIn(ExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             const std::string level = info.param.graphics;
                             // GoogleTest takes no hyphen in a case name, so "-1" becomes
                             // GraphicsMinus1.
                             return level[0] == '-' ? "GraphicsMinus" + level.substr(1)
                                                    : "Graphics" + level;
                         });

TEST_F(InitTest, EndHandlersLeaveThroughTheDoor) {
    Use("1", "1");
    Start();
    EXPECT_EQ(test::Run(M.terminateHandler), 0);
    EXPECT_EQ(M.lineOut, "\x1b[0m");
    EXPECT_EQ(M.closes, 1);
}

// The machine asks while a send waits for a line that takes nothing.
TEST_F(InitTest, AStalledLineEndsTheCallOnlyWhenItsTimeIsUp) {
    Use("1", "1");
    texts[TextMinutesLeft] = "1";
    Start();
    ASSERT_NE(M.stalledHandler, nullptr);
    // 900 ticks are about 50 seconds, inside the 1 minute allowed, so the handler must simply
    // return. The 360 added below make about 69 seconds, past the limit; that second call ends the
    // program and therefore needs test::Run.
    M.clock += 18 * 50;
    M.stalledHandler();
    EXPECT_FALSE(M.ending);
    EXPECT_EQ(M.lineOut, "");
    M.clock += 18 * 20;
    EXPECT_EQ(test::Run(M.stalledHandler), 0);
    EXPECT_TRUE(M.ending);
    EXPECT_EQ(Cells(24, 70, 10), "Exceeded  ");
    EXPECT_EQ(M.lineOut, "\a" + texts[TextTimeExceeded] + "\x1b[0m");
    EXPECT_FALSE(M.dtr.empty());  // hung up as the time limit hangs up
}

TEST_F(InitTest, EveryEndingTellsTheMachine) {
    Use("1", "1");
    Start();
    EXPECT_FALSE(M.ending);
    EXPECT_EQ(Exit(), 0);
    EXPECT_TRUE(M.ending);
}

// Text without a number counts as 0 minutes, so the call ends inside DoorInit and Start itself has
// to run under test::Run. The line was already open by then, hence the one close.
TEST_F(InitTest, MinutesWithoutANumberEndTheCallAtStartUp) {
    Use("1", "2");
    texts[TextMinutesLeft] = "none";
    EXPECT_EQ(test::Run([&] { Start(); }), 0);
    EXPECT_EQ(State.TimeLimit, 0);
    EXPECT_EQ(M.closes, 1);
}

TEST_F(InitTest, TimeLimitIsWorkedOutIn32Bits) {
    texts[TextMinutesLeft] = "80000000";
    Start();
    // 80000000 * 60 is 4800000000, which wraps in 32 bits to 505032704, still positive. The
    // expected value is worked out unsigned because signed overflow is undefined in C++.
    EXPECT_EQ(State.TimeLimit, static_cast<int32_t>(80000000u * 60u));
    EXPECT_GT(State.TimeLimit, 0);
}

struct ScreenCase {
    uint16_t desqviewBx;
    int16_t adapter;
    uint16_t segment;
    int16_t desqview;
};

// DESQview counts as present from BX 2 up to 7FFF; 0, 1 and 8000 count as absent, as if BX were
// read as a signed number above 1. When present, its segment wins over the adapter's, even for
// adapter 2. Otherwise adapter 2 gives B000 and the others B800.
constexpr ScreenCase ScreenCases[] = {
    {0x0000, 2, 0xB000, 0},
    {0x0000, 3, 0xB800, 0},
    {0x0001, 9, 0xB800, 0},
    {0x8000, 9, 0xB800, 0},
    {0x0002, 9, 0x1234, 1},
    {0x0200, 2, 0x1234, 1},
    {0x7FFF, 9, 0x1234, 1},
};

class InitScreen : public InitTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(InitScreen, ScreenSegmentFromDesqviewOrTheAdapter) {
    const ScreenCase& c = GetParam();
    M.desqviewBx = c.desqviewBx;
    // Set for every row, so a row without DESQview also shows that this segment is ignored.
    M.desqviewSegment = 0x1234;
    M.videoAdapter = c.adapter;
    Start();
    EXPECT_EQ(Local.VideoSegment, c.segment);
    EXPECT_EQ(State.DesqviewPresent, c.desqview);
    // Stops the test before the indexing below if no interrupt was recorded. The DESQview query
    // has to be the first one start-up makes.
    ASSERT_GE(M.intCalls.size(), 1u);
    EXPECT_EQ(M.intCalls[0].interrupt, 0x21);
    EXPECT_EQ(M.intCalls[0].in.ax, 0x2B01);
    EXPECT_EQ(M.intCalls[0].in.cx, 0x4445);
    EXPECT_EQ(M.intCalls[0].in.dx, 0x5351);
    // The expected flag, 0 or 1, doubles as the expected number of calls. 2B05 is counted only
    // after the exit has run.
    EXPECT_EQ(CallsTo(0x21, 0x2B02), c.desqview);
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(CallsTo(0x21, 0x2B05), c.desqview);
}

INSTANTIATE_TEST_SUITE_P(Init, InitScreen, ::testing::ValuesIn(ScreenCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             char name[32];
                             // Both values go into the name because BX 0000 appears twice in the
                             // table and GoogleTest needs each case name to be unique.
                             std::snprintf(name, sizeof name, "Bx%04XAdapter%d",
                                           info.param.desqviewBx, info.param.adapter);
                             return std::string(name);
                         });

}  // namespace
