// The caller's screen size from the terminal's cursor position report.
#include "door/extras/screen_size.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;
using test::M;

// These tests script a terminal's reply as bytes due at chosen ticks, let DoorScreenSize take
// them, then check both the size and what DoorInkey still yields. The query saves the cursor, aims
// far past the corner so that the terminal stops at its last row and column, asks for that
// position and restores the cursor. Report and typing share one line queue, so the leftover keys
// matter as much as the size.
const std::string Query = "\x1b[s\x1b[999;999H\x1b[6n\x1b[u";

// What DoorInkey gives until nothing is left.
std::string KeysLeft() {
    std::string keys;
    for (std::string key = DoorInkey(); !key.empty(); key = DoorInkey()) keys += key;
    return keys;
}

class ScreenSizeReport : public CallerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScreenSizeReport, AnAnsiOrAvatarTerminalTellsItsSize) {
    StartCaller(GetParam());
    test::PushLine("\x1b[50;132R", M.clock + 4);
    const DoorScreen screen = DoorScreenSize();
    EXPECT_TRUE(screen.reported);
    EXPECT_EQ(screen.rows, 50);
    EXPECT_EQ(screen.cols, 132);
    EXPECT_EQ(Sent(), Query);
    EXPECT_EQ(Local.CursorRow, 1) << "the local screen is not moved";
}

INSTANTIATE_TEST_SUITE_P(ScreenSize, ScreenSizeReport, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '1' ? "Ansi" : "Avatar");
                         });

// Keys before the answer, a cursor key, an answer split over ticks, and
// what follows it: the caller's keys come out in the order typed.
TEST_F(CallerTest, KeysTypedMeanwhileAreKept) {
    StartCaller("1");
    test::PushLine("ab\x1b[A", M.clock + 1);
    // Two pieces three ticks apart form ESC[24;80R, so a partial report has to be held until its R
    // comes. The earlier ESC[A begins the same way but is a key, and must come back whole, ahead
    // of cd.
    test::PushLine("\x1b[24;", M.clock + 2);
    test::PushLine("80Rcd", M.clock + 5);
    const DoorScreen screen = DoorScreenSize();
    EXPECT_TRUE(screen.reported);
    EXPECT_EQ(screen.rows, 24);
    EXPECT_EQ(screen.cols, 80);
    EXPECT_EQ(KeysLeft(), "ab\x1b[Acd");
}

TEST_F(CallerTest, NoAnswerIsTheDefaultAfterABoundedWait) {
    StartCaller("1");
    // No R ever follows, so the wait runs out and the held ESC[12 goes back behind the x.
    test::PushLine("x\x1b[12", M.clock + 1);
    const int64_t asked = M.clock;
    const DoorScreen screen = DoorScreenSize();
    EXPECT_FALSE(screen.reported);
    EXPECT_EQ(screen.rows, 24);
    EXPECT_EQ(screen.cols, 80);
    EXPECT_LE(M.clock - asked, test::Seconds(3));
    EXPECT_EQ(KeysLeft(), "x\x1b[12") << "a report cut short is the caller's bytes";
}

TEST_F(CallerTest, APlainCallerIsNeverAsked) {
    StartCaller("0");
    EXPECT_FALSE(DoorScreenSize().reported);
    EXPECT_EQ(Sent(), "");
}

TEST_F(CallerTest, LocalModeIsNeverAsked) {
    Use("0", "1");
    Start();
    EXPECT_EQ(DoorScreenSize().cols, 80);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
