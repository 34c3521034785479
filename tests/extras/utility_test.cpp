// The fatal-error exit, length-prefixed texts, paths and the ready checks.
#include "door/extras/utility.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;
using test::M;

// Fatal exits run inside test::Run, which hands back the exit status so that screen, line and
// reports can be checked afterwards. The prefix and path helpers are checked on plain strings, the
// program's folder through a path planted in M.programPath, and the ready checks by their answer
// of 1.
class UtilityTest : public CallerTest {};

TEST_F(UtilityTest, FatalErrorShowsTheTextLocallyAndEndsWithStatusOne) {
    StartCaller("1");
    EXPECT_EQ(test::Run([] { FatalError("disk full"); }), 1);
    EXPECT_EQ(test::PageRow(2, test::RowForm::Trimmed), "ERROR: disk full");
    EXPECT_EQ(Sent(), "\x1b[0m") << "nothing of the error goes to the caller";
    ASSERT_EQ(M.reports.size(), 1u);
    EXPECT_EQ(M.reports[0], "ERROR: disk full");
    EXPECT_EQ(test::PageRow(25, test::RowForm::Trimmed),
              "                              Returning to BBS...");
    EXPECT_EQ(M.closes, 1);
}

TEST_F(UtilityTest, FatalErrorInLocalModeEndsWithStatusOne) {
    Start();
    EXPECT_EQ(test::Run([] { FatalError("no data"); }), 1);
    ASSERT_EQ(M.reports.size(), 1u);
    EXPECT_EQ(M.reports[0], "ERROR: no data");
    // Local mode opened no line, so there is none to close, unlike the caller's case with its one
    // close.
    EXPECT_EQ(M.closes, 0);
}

TEST_F(UtilityTest, LengthPrefix) {
    EXPECT_EQ(LengthPrefix(""), std::string(1, '\0'));
    EXPECT_EQ(LengthPrefix("abc"), "\x03" "abc");
    EXPECT_EQ(LengthPrefix(std::string(255, 'x')), "\xff" + std::string(255, 'x'));
    // The length is a single byte, so 300 characters are cut to 255 and the prefix is FF.
    EXPECT_EQ(LengthPrefix(std::string(300, 'y')), "\xff" + std::string(255, 'y'));
}

TEST_F(UtilityTest, StripLengthPrefix) {
    EXPECT_EQ(StripLengthPrefix(std::string(1, '\0')), "");
    EXPECT_EQ(StripLengthPrefix(""), "");
    EXPECT_EQ(StripLengthPrefix("\x03" "abcdef"), "abc");
    // A prefix of 9 with two bytes behind it yields those two: the count is an upper limit.
    EXPECT_EQ(StripLengthPrefix("\x09" "ab"), "ab");
    EXPECT_EQ(StripLengthPrefix(LengthPrefix(std::string(200, 'z'))), std::string(200, 'z'));
    // FF has to be read as 255, not as a negative char.
    EXPECT_EQ(StripLengthPrefix("\xff" + std::string(255, 'q')), std::string(255, 'q'));
}

struct PathCase {
    const char* path;
    const char* ended;
};

constexpr PathCase PathCases[] = {
    {"C:", "C:\\"},
    {"C:\\DOORS\\", "C:\\DOORS\\"},
    {"C:\\DOORS", "C:\\DOORS\\"},
    {"", "\\"},
    {"/opt/bbs/", "/opt/bbs/"},
};

TEST_F(UtilityTest, AddBackslashChangesTheCallersPathToo) {
    for (const PathCase& c : PathCases) {
        SCOPED_TRACE(c.path);
        // A fresh string each time, since AddBackslash changes its argument as well as returning
        // the result.
        std::string path = c.path;
        EXPECT_EQ(AddBackslash(path), c.ended);
        EXPECT_EQ(path, c.ended);
    }
}

constexpr PathCase ProgramCases[] = {
    {"C:\\DOORS\\DOOR.EXE", "C:\\DOORS\\"},
    {"/opt/bbs/doors/morvan", "/opt/bbs/doors/"},
    {"/morvan", "/"},
    {"morvan", ""},
    {"", ""},
};

TEST_F(UtilityTest, ProgramDirKeepsTheTrailingSeparator) {
    for (const PathCase& c : ProgramCases) {
        SCOPED_TRACE(c.path);
        M.programPath = c.path;
        // The cut falls just after the last slash of either kind; with no slash the result is
        // empty.
        EXPECT_EQ(ProgramDir(), c.ended);
    }
}

TEST_F(UtilityTest, ReadyChecks) {
    EXPECT_EQ(ReadyCheck(), 1);
    EXPECT_EQ(WaitReady(), 1);
}

}  // namespace
