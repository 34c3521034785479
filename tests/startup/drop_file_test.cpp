// The command tail, the kind tests, the error ending and line reading.
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvan;

using namespace startup_test;

namespace {

// A path can pass several tests and the last one that fits decides: CALLINFO.BBS first matches
// INFO.BBS and then its own test. Reordering the tests changes the kind found. DropKindOf does not
// change case itself; ReadDropFile hands it the path in capitals.
TEST(DropKind, NameTestsLastMatchWins) {
    const struct {
        const char* path;
        DropKind kind;
    } cases[] = {
        {"C:\\BBS\\DORINFO1.DEF", DropDorinfo},
        {"C:\\BBS\\DOOR.SYS", DropDoorSys},
        {"C:\\BBS\\INFO.BBS", DropInfoBbs},
        {"C:\\BBS\\MYINFO.BBS", DropInfoBbs},      // only the last 8 count
        {"C:\\BBS\\INFO.BBS.OLD", DropNone},       // not at the end
        {"C:\\BBS\\CALLINFO.BBS", DropCallinfo},   // INFO.BBS, then CALLINF
        {"C:\\BBS\\SFDOORS.DAT", DropSfdoors},
        {"C:\\SFDOORS.DAT", DropSfdoors},
        {"C:\\SF\\DORINFO1.DEF", DropDorinfo},     // SF without .DAT
        {"C:\\WC\\CHAIN.TXT", DropChainTxt},
        {"C:\\PCB\\PCBOARD.SYS", DropPcboard},
        {"C:\\PCBOARD\\DOOR.SYS", DropPcboard},    // a directory counts
        {"C:\\BBS\\USERS.DAT", DropNone},
        {"C:\\BBS\\door.sys", DropNone},           // tests see capitals only
    };
    for (const auto& c : cases) EXPECT_EQ(DropKindOf(c.path), c.kind) << c.path;
}

TEST(ReadDropFile, NoArgumentOrBlanksIsLocalMode) {
    // A tail of blanks must count as no argument, not as a file with an empty name, which would
    // end with an error. Local mode fills the fields with its own defaults, among them port 0,
    // graphics 2 and 180 minutes.
    for (const char* tail : {"", "    "}) {
        ResetDoorAndMachine();
        test::M.commandTail = tail;
        ASSERT_EQ(test::Run([] { ReadDropFile(); }), -1);
        EXPECT_EQ(DropFile.DropFileKind, DropLocal);
        EXPECT_EQ(DropFile.DropFilePath, "No file Name");
        EXPECT_EQ(Fields(), "Unknown|Nowhere|0 BAUD,N,8,1|0|2|180");
    }
}

TEST(ReadDropFile, TailIsUpperCasedAfterLeadingBlanks) {
    // Twenty lines are enough for DOOR.SYS, and they may be empty: only the port on the first line
    // is given here.
    std::vector<std::string> lines(20, "");
    lines[0] = "COM1:";
    // The tail is in small letters and the file in capitals, so it is found through the fallback
    // that ignores case.
    EXPECT_EQ(ReadAs("  c:\\bbs\\door.sys", "C:\\BBS\\DOOR.SYS", CrLf(lines)), -1);
    EXPECT_EQ(DropFile.DropFilePath, "C:\\BBS\\DOOR.SYS");
    EXPECT_EQ(DropFile.DropFileKind, DropDoorSys);
    EXPECT_TRUE(DropFileDone);
    EXPECT_EQ(DropFile.PortText, "1");
}

// The file the BBS named is read even with another caller's stale file
// beside it in another case; any case is only the fallback.
TEST(ReadDropFile, TheNameAsSpelledIsReadFirst) {
    std::vector<std::string> fresh(20, ""), stale(20, "");
    fresh[0] = "COM1:";
    fresh[9] = "FRESH CALLER";
    stale[0] = "COM2:";
    stale[9] = "STALE CALLER";
    const struct {
        const char* tail;
        const char* name;
    } cases[] = {
        {"node1/door.sys", "FRESH CALLER"},
        {"NODE1/DOOR.SYS", "STALE CALLER"},
        {"Node1/Door.sys", "STALE CALLER"},  // no exact match: the first in any case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        ResetDoorAndMachine();
        test::M.commandTail = c.tail;
        test::M.files["node1/door.sys"] = CrLf(fresh);
        test::M.files["NODE1/DOOR.SYS"] = CrLf(stale);
        ASSERT_EQ(test::Run([] { ReadDropFile(); }), -1);
        EXPECT_EQ(DropFile.CallerName, c.name);
        // The path is the same for all three tails because it is recorded in capitals; it cannot
        // tell which file was opened.
        EXPECT_EQ(DropFile.DropFilePath, "NODE1/DOOR.SYS");
    }
    // The fallback ignores case only. Another name in the same folder is not taken.
    EXPECT_EQ(ReadAs("node1/none.sys", "node1/door.sys", CrLf(fresh)), 1);
    EXPECT_EQ(PageRow(2, RowForm::Trimmed),
              "ERROR: NODE1/NONE.SYS not found or BBS type not recognized");
}

TEST(ReadDropFile, TrailingBlanksStayInThePathButNotInTheFileName) {
    std::vector<std::string> lines(20, "");
    // The blanks after the name are dropped for opening the file, so port 3 is found, but the
    // recorded path keeps them.
    lines[0] = "COM3:";
    EXPECT_EQ(ReadAs("C:\\BBS\\DOOR.SYS  ", "C:\\BBS\\DOOR.SYS", CrLf(lines)), -1);
    EXPECT_EQ(DropFile.DropFilePath, "C:\\BBS\\DOOR.SYS  ");
    EXPECT_EQ(DropFile.PortText, "3");
}

// Each failure: status 1, a blank first row, the message on the second,
// and the same message in the BBS's log.
TEST(ReadDropFile, MissingUnknownOrUnreadableFileEndsWithStatusOne) {
    // The rows fail in different ways: no such file, a near name that must not match, a file of no
    // known kind, and a wildcard. The user sees the same message for each, with the path in
    // capitals.
    const struct {
        const char* tail;
        const char* file;  // what exists
        const char* shownPath;
    } cases[] = {
        {"c:\\bbs\\none.sys", "C:\\BBS\\DOOR.SYS", "C:\\BBS\\NONE.SYS"},
        {"C:\\BBS\\DORINFO1.DEF", "C:\\BBS\\DORINFO2.DEF", "C:\\BBS\\DORINFO1.DEF"},
        {"C:\\BBS\\USERS.DAT", "C:\\BBS\\USERS.DAT", "C:\\BBS\\USERS.DAT"},
        // matches only as a wildcard: it exists, but cannot be opened
        {"C:\\BBS\\*DOOR.SYS", "C:\\BBS\\DOOR.SYS", "C:\\BBS\\*DOOR.SYS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        // Forty filled lines rule out a short file as the cause, so only the name can make the
        // start fail.
        ASSERT_EQ(ReadAs(c.tail, c.file, CrLf(std::vector<std::string>(40, "1"))), 1);
        std::string message = std::string("ERROR: ") + c.shownPath +
                              " not found or BBS type not recognized";
        EXPECT_EQ(PageRow(1, RowForm::Trimmed), "");
        EXPECT_EQ(PageRow(2, RowForm::Trimmed), message);
        ASSERT_EQ(test::M.reports.size(), 1u);
        EXPECT_EQ(test::M.reports[0], message);
        EXPECT_FALSE(test::M.lineOpen);
    }
}

// The message goes to row 2, so the text on row 5 can vanish only if the whole screen is cleared
// first.
TEST(ReadDropFile, ErrorClearsWhatWasOnTheScreen) {
    ResetDoorAndMachine();
    ScreenWrite("left over", 5, 1, 7);
    test::M.commandTail = "C:\\NONE";
    ASSERT_EQ(test::Run([] { ReadDropFile(); }), 1);
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "");
}

TEST(SplitLines, CrCrLfAndLoneLfEndLinesAndCtrlZEndsTheText) {
    using Lines = std::vector<std::string>;
    // CR LF is one line end, a CR or LF alone is one too. So "a\r\r\nb" is "a", an empty line
    // ended by CR LF, then "b". Ctrl-Z ends the text even within a line, keeping what came before
    // it, but adds no empty line after a finished one. A last line without an end still counts.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"  x  \r\n", {"  x  "}},
        {"a\r\n\x1a", {"a"}},
        {"a\x1a\r\nb\r\n", {"a"}},
        {"", {}},
        {"last", {"last"}},
    };
    for (const auto& c : cases) {
        // Index 0 holds an unused empty string, so that lines[n] is line n of the file. An empty
        // file gives just that entry.
        Lines expected{""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(SplitLines(c.bytes), expected) << c.bytes;
    }
}

// Fed in two pieces split anywhere, the lines come out as from one piece.
TEST(DropLineCollector, PiecesSplitAnywhereGiveTheSameLines) {
    // These texts let the cut fall between CR and LF, between two CRs, before Ctrl-Z and inside a
    // last line without an end, where the collector must remember what the first piece ended with.
    const std::string files[] = {"a\r\nb\r\n", "a\rb", "a\r\r\nb\n\nc", "x\r\n\x1ay\r\n", "last"};
    for (const std::string& bytes : files)
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            // With no limit on lines the collector never gets full, so only the split can change
            // the result. Cuts at 0 and at the end feed an empty piece, which must change nothing.
            DropLineCollector collector(SIZE_MAX);
            collector.Feed(std::string_view(bytes).substr(0, cut));
            collector.Feed(std::string_view(bytes).substr(cut));
            EXPECT_EQ(collector.Finish(), SplitLines(bytes)) << bytes << " cut at " << cut;
        }
}

TEST(DropLineCollector, ALongLineIsCutAndTheNextLinesStayInPlace) {
    // What goes past DropLineCap is thrown away up to the line's end, not made into further lines,
    // or every later field would be read from the wrong line. Five entries are the unused one and
    // four lines.
    std::string bytes = "one\r\n" + std::string(3 * DropLineCap, 'x') + "\r\nthree\r\nfour\r\n";
    DropLines lines = SplitLines(bytes);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], std::string(DropLineCap, 'x'));
    EXPECT_EQ(lines[3], "three");
}

TEST(DropLineCollector, StopsOnceItHasTheLinesWanted) {
    DropLineCollector collector(2);
    collector.Feed("a\r\nb\r");
    EXPECT_TRUE(collector.Full());
    collector.Feed("\nc\r\n");
    EXPECT_EQ(collector.Finish(), (DropLines{"", "a", "b"}));
}

// A huge drop file costs what the reader takes of it, not its size.
TEST(ReadDropFile, OnlyWhatTheReaderNeedsIsRead) {
    std::vector<std::string> lines(20, "1");
    // This name has to be read to its end to reach the lines after it, so the second row's bound
    // is a megabyte higher, though only DropLineCap characters are kept.
    lines[9] = std::string(1 << 20, 'N');  // a caller's name of a megabyte
    const std::string tail(8 << 20, 'x');
    const struct {
        const char* path;
        std::string bytes;
        // The DOOR.SYS bounds leave some room for reading past the last line needed, but far less
        // than the 8 MiB tail. For PCBOARD.SYS the bound is exact: nothing after byte 127 may be
        // read.
        size_t most;  // bytes the machine may hand over
    } cases[] = {
        {"C:\\DOOR.SYS", CrLf(std::vector<std::string>(20, "1")) + tail, 70000},
        {"C:\\DOOR.SYS", CrLf(lines) + tail, (1 << 20) + 70000},
        {"C:\\PCBOARD.SYS", std::string(127, '1') + tail, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(ReadAs(c.path, c.path, c.bytes), -1);
        EXPECT_LE(test::M.bytesRead, c.most);
    }
    ASSERT_EQ(ReadAs("C:\\DOOR.SYS", "C:\\DOOR.SYS", CrLf(lines)), -1);
    // The name is cut to the cap, and the minutes, which come later in the file, are still found
    // on their own line.
    EXPECT_EQ(DropFile.CallerName, std::string(DropLineCap, 'N'));
    EXPECT_EQ(DropFile.MinutesLeft, "1");
}

// Only an exact half goes to the even side: 2.5 gives 2 and 3.5 gives 4, but 2.501 gives 3, so all
// the decimals count. Reading stops at the first character that does not belong, as in "12abc".
// Without any digit there is no value, which differs from the 0 that ".5" gives.
TEST(RoundedLeadingNumber, HalvesGoToTheEvenNeighbour) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"3", 3},          {"2.5", 2},       {"3.5", 4},   {"2.50", 2},
        {"2.501", 3},      {"2.49", 2},      {" -2.5", -2}, {"-3.5", -4},
        {"+7", 7},         {"0.4", 0},       {".5", 0},    {".6", 1},
        {"2225.78", 2226}, {"12abc", 12},    {"7.", 7},    {"", std::nullopt},
        {"   ", std::nullopt}, {"abc", std::nullopt}, {"-", std::nullopt},
        {".", std::nullopt},   {"x1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundedLeadingNumber(c.text), c.value) << c.text;
}

TEST(RoundedLeadingNumber, HugeNumbersStayHuge) {
    // Thirty digits do not fit 64 bits. The exact result is left open; it must only stay below the
    // 32-bit range, so that a range check still sees it as too small and not as some wrapped,
    // ordinary number.
    auto value = RoundedLeadingNumber("-123456789012345678901234567890");
    ASSERT_TRUE(value);
    EXPECT_LT(*value, int64_t{std::numeric_limits<int32_t>::min()});
}

}  // namespace
