// AVATAR commands on the local screen: the Ctrl-V commands, the Ctrl-Y
// repeat, repeat patterns with nested ones, and the bound on their growth.
#include "tests/case_name.h"
#include "tests/terminal/screen.h"

#include <string>

using namespace morvan;

using screen::Cursor;
using screen::Put;
using screen::Rows;
using screen::Terminal;
using screen::Write;

namespace {

using screen::Case;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

const std::string Digits80 = [] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "0123456789";
    return s;
}();

const Case AvatarCases[] = {
    {"set attribute", 1, 1, "\x16\x01\x1eX", 1, 1, " 1|X|1E*1 07*79\n", "1,2 attr 1E"},
    {"goto", 1, 1, "\x16\x08\x05\x0a", 1, 1, " 1||07\n", "5,10 attr 07"},
    {"goto clamps to the window", 1, 1, "\x16\x08\x1e\x5a", 1, 1, " 1||07\n", "23,80 attr 07"},
    {"goto 0 0", 9, 9, Bytes({0x16, 0x08, 0, 0}), 1, 1, " 1||07\n", "1,1 attr 07"},
    {"blink on, then ANSI reset", 1, 1, "\x16\x02" "b\x1b[0mc", 1, 1, " 1|bc|87*1 07*79\n",
     "1,3 attr 07"},
    {"repeat wraps and scrolls", 23, 78, "\x19" "A\x05", 22, 23,
     "22|" + std::string(77, ' ') + "AAA|07\n23|AA|07\n",
     "23,3 attr 07"},
    {"repeat shows control codes as glyphs", 1, 1, "\x19\x1b\x03[2J", 1, 1,
     " 1|\\1B\\1B\\1B[2J|07\n", "1,7 attr 07"},
    {"repeat count 0", 4, 4, Bytes({0x19, 'A', 0}), 4, 4, " 4||07\n", "4,4 attr 07"},
    {"insert mode pushes the line right", 1, 1, "ABCDEF\x1b[1;3H\x16\x09xy", 1, 1,
     " 1|ABxyCDEF|07\n", "1,5 attr 07"},
    {"another command ends insert mode", 1, 1, "ABCDEF\x1b[1;3H\x16\x09xy\x16\x03z", 1, 1,
     " 1|ABxyzDEF|07\n", "1,6 attr 07"},
    {"insert mode drops column 80", 1, 1, Digits80 + "\x1b[H\x16\x09#", 1, 1,
     " 1|#" + Digits80.substr(0, 79) + "|07\n", "1,2 attr 07"},
    {"insert mode outlives ANSI and Ctrl-Y", 1, 1,
     "AB\x1b[H\x16\x09\x1b[1m\x19z\x02" "c\x16\x19\x01q\x01" "d", 1, 1,
     " 1|zzcqd|0F*5 07*75\n", "1,6 attr 0F"},
    {"delete character", 1, 1, "ABCDEF\x1b[1;2H\x1b[44m\x16\x0e", 1, 1,
     " 1|ACDEF|07*79 17*1\n", "1,2 attr 17"},
    {"delete character at column 80", 1, 1, Digits80 + "\x1b[1;80H\x16\x0e", 1, 1,
     " 1|" + Digits80.substr(0, 79) + "|07\n", "1,80 attr 07"},
    {"clear area", 10, 5, "\x16\x0c\x4f\x02\x03", 9, 13,
     " 9||07\n10||07*4 4F*4 07*72\n11||07*4 4F*4 07*72\n12||07*4 4F*4 07*72\n13||07\n",
     "10,5 attr 07"},
    {"clear area clamps to the window", 22, 79, "\x16\x0c\x4f\x09\x09", 21, 23,
     "21||07\n22||07*78 4F*2\n23||07*78 4F*2\n", "22,79 attr 07"},
    {"initialise area", 22, 79, "\x16\x0d\x1f*\x01\x01", 21, 23,
     "21||07\n22|" + std::string(78, ' ') + "**|07*78 1F*2\n23|" + std::string(78, ' ') +
         "**|07*78 1F*2\n",
     "22,79 attr 07"},
    {"scroll area with 0 lines blanks the window", 5, 5,
     "text\x16\x01\x2a" + Bytes({0x16, 0x0a, 0, 1, 1, 23, 80}), 1, 23,
     [] {
         std::string all;
         for (int r = 1; r <= 23; ++r) all += (r < 10 ? " " : "") + std::to_string(r) + "||2A\n";
         return all;
     }(),
     "5,9 attr 2A"},
    {"scroll area up", 1, 1, "r1\r\nr2\r\nr3\r\nr4\r\nr5\x16\x0a\x01\x02\x01\x04\x50", 1, 5,
     " 1|r1|07\n 2|r3|07\n 3|r4|07\n 4||07\n 5|r5|07\n", "5,3 attr 07"},
    {"scroll area rows of one column", 1, 1, "ab\r\ncd\x16\x0a\x01\x01\x02\x02\x02", 1, 2,
     " 1|ad|07\n 2|c|07\n", "2,3 attr 07"},
    {"clear to end of line", 1, 1, "0123456789\x1b[1;4H\x16\x07", 1, 1, " 1|012|07\n",
     "1,4 attr 07"},
    {"cursor commands stop at the window", 23, 1, "\x16\x04\x16\x05\x16\x03\x16\x06\x16\x06", 22,
     23, "22||07\n23||07\n", "22,3 attr 07"},
    {"up at the top", 1, 1, "\x16\x03", 1, 1, " 1||07\n", "1,1 attr 07"},
    {"an unknown command byte is shown", 1, 1, "\x16" "A\x16\x7f", 1, 1, " 1|A\\7F|07\n",
     "1,3 attr 07"},
    {"an unknown command byte may open ANSI", 1, 1, "\x16\x1b[1mX", 1, 1, " 1|X|0F*1 07*79\n",
     "1,2 attr 0F"},
    {"an unknown command byte may be the next Ctrl-V", 1, 1, "\x16\x16\x01\x1eX\x16\x10", 1, 1,
     " 1|X\\10|1E*2 07*78\n", "1,3 attr 1E"},
    {"ESC is an argument byte", 1, 1, "\x16\x01\x1bX", 1, 1, " 1|X|1B*1 07*79\n", "1,2 attr 1B"},
    {"repeat pattern", 1, 1, "\x16\x19\x03" "ABC\x02", 1, 1, " 1|ABCABC|07\n", "1,7 attr 07"},
    {"pattern of CR LF", 1, 5, "\x16\x19\x02\r\n\x03", 1, 1, " 1||07\n", "4,1 attr 07"},
    {"nested pattern", 1, 1, "\x16\x19\x06\x16\x19\x01x\x03y\x02", 1, 1, " 1|xxxyxxxy|07\n",
     "1,9 attr 07"},
    {"nested pattern of several bytes, twice nested", 1, 1,
     "\x16\x19\x0c" "a\x16\x19\x06\x16\x19\x01" "b\x02" "c\x02" "d\x02", 1, 1,
     " 1|abbcbbcdabbcbbcd|07\n", "1,17 attr 07"},
    {"nested pattern of length 0 or count 0", 1, 1,
     Bytes({0x16, 0x19, 0x0b, 'a', 0x16, 0x19, 0, 5, 'b', 0x16, 0x19, 1, 'z', 0, 2}), 1, 1,
     " 1|abab|07\n", "1,5 attr 07"},
    {"a pattern continues the open sequence", 1, 1, "text\x16\x19\x02\x1b[\x01" "2J", 1, 1,
     " 1||07\n", "1,1 attr 07"},
    {"an open sequence continues into the next repetition", 1, 1, "\x16\x19\x03\x1b[1\x02m+",
     1, 1, " 1|+|0F*1 07*79\n", "1,2 attr 0F"},
    {"a pattern's own Ctrl-V commands", 1, 1, "\x16\x19\x05\x16\x01\x1e\x16\x06\x03", 1, 1,
     " 1||07\n", "1,4 attr 1E"},
    // What is left open: none of it may stall the decoder.
    {"pattern length 0 takes the next byte as its count", 1, 1, Bytes({0x16, 0x19, 0, 5}) + "X",
     1, 1, " 1|X|07\n", "1,2 attr 07"},
    {"a nested pattern past the end is dropped", 1, 1,
     "\x16\x19\x07" "ab\x16\x19\x05xy\x02Z", 1, 1, " 1|ababZ|07\n", "1,6 attr 07"},
    {"a nested pattern without its count is dropped", 1, 1, "\x16\x19\x05" "a\x16\x19\x01x\x03Z",
     1, 1, " 1|aaaZ|07\n", "1,5 attr 07"},
    {"a pattern ending in Ctrl-V opens a command for what follows", 1, 1,
     "\x16\x19\x02" "a\x16\x02\x01\x1eZ", 1, 1, " 1|aaZ|07*2 1E*1 07*77\n", "1,4 attr 1E"},
    {"a Ctrl-V alone at the end of a nested command's text", 1, 1,
     Bytes({0x16, 0x19, 0x06, 0x16, 0x19, 0x01, 0x16, 0x01, 'q', 0x01}) + "\x41", 1, 1,
     " 1|qA|07\n", "1,3 attr 07"},
};

}  // namespace

TEST_F(Terminal, AvatarCommands) {
    for (const Case& c : AvatarCases) {
        screen::Check(c);
        EXPECT_EQ(Local.Parse, LocalParse::Plain) << c.name;
    }
}

TEST_F(Terminal, ScrollAreaDownClampsItsCorners) {
    Write("r1\r\nr2\r\nr3\x1b[22;1Hr22\x1b[23;1Hr23\x1b[44m");
    Write(Bytes({0x16, 0x0b, 0x01, 0x02, 0x00, 0x63, 0x63}));
    EXPECT_EQ(Rows(1, 4), " 1|r1|07\n 2||17\n 3|r2|07\n 4|r3|07\n");
    EXPECT_EQ(Rows(23, 23), "23|r22|07\n");
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

TEST_F(Terminal, WithAvatarOffCtrlVAndCtrlYAreGlyphs) {
    State.LocalAvatar = 0;
    Write("A\x16\x01\x1e" "B\x19z\x03" "C\x16\x19\x02xy\x03");
    EXPECT_EQ(Rows(1, 1), " 1|A\\16\\01\\1EB\\19z\\03C\\16\\19\\02xy\\03|07\n");
    EXPECT_EQ(Local.Parse, LocalParse::Plain);
    Write("\f");
    EXPECT_EQ(Rows(1, 1), " 1||03\n") << "form feed clears either way";
}

// Two nestings of 255 at most: 250 repeats of a nested 255 fit the bound
// and give all their glyphs; 255 of them pass it by 764 bytes, and the
// expansion stops exactly at the bound.
namespace {

struct Growth {
    int outerCount;
    const char* cursor;  // where the glyphs end, 80 to a row
};

constexpr Growth Growths[] = {
    {250, "23,71 attr 07"},  // 250 * 255 = 63750 glyphs, all of them
    {255, "23,22 attr 07"},  // 65536 - 5 * 255 = 64261 glyphs, not 65025
};

}  // namespace

class AvatarGrowth : public Terminal, public ::testing::WithParamInterface<Growth> {};

TEST_P(AvatarGrowth, NestedPatternsGrowUpToTheBound) {
    const Growth& g = GetParam();
    const std::string inner = Bytes({0x16, 0x19, 0x01, 'X', 0xFF});
    const std::string pattern = Bytes({0x16, 0x19, 0x05}) + inner + static_cast<char>(g.outerCount);
    Write(Bytes({0x16, 0x19, static_cast<int>(pattern.size())}) + pattern + "\x01");
    EXPECT_EQ(Cursor(), g.cursor) << g.outerCount;
    EXPECT_EQ(Rows(22, 22), "22|" + std::string(80, 'X') + "|07\n");
}

INSTANTIATE_TEST_SUITE_P(Terminal, AvatarGrowth, ::testing::ValuesIn(Growths),
                         [](const ::testing::TestParamInfo<Growth>& info) {
                             return std::to_string(info.param.outerCount) + "RepeatsOf255";
                         });

// One repeat pattern, with all that is nested in it, writes at most 65536
// glyphs however it is built; the text after it is plain text again.
namespace {

std::string Nest(const std::string& text, int count) {
    return Bytes({0x16, 0x19, static_cast<int>(text.size())}) + text + static_cast<char>(count);
}

struct Bound {
    const char* name;
    std::string command;
    int glyphs;  // written before the E
};

const Bound Bounds[] = {
    {"255 repeats of 255 unnested", Nest(std::string(255, 'X'), 255), 255 * 255},
    {"a nesting repeated twice", Nest(Nest(Nest("X", 255), 255), 2), 65536},
    {"three nestings of 255", Nest(Nest(Nest(Nest("X", 255), 255), 255), 255), 65536},
};

}  // namespace

class AvatarBound : public Terminal, public ::testing::WithParamInterface<Bound> {};

TEST_P(AvatarBound, OneRepeatPatternFeedsAtMostTheBound) {
    const Bound& b = GetParam();
    Write(b.command + "E");
    // Far more than the window holds: the glyphs end on row 23.
    EXPECT_EQ(Cursor(), "23," + std::to_string(b.glyphs % 80 + 2) + " attr 07") << b.name;
    EXPECT_EQ(test::CharAtCell(23, b.glyphs % 80 + 1), 'E') << b.name;
    EXPECT_EQ(test::CharAtCell(23, b.glyphs % 80), 'X') << b.name;
    EXPECT_EQ(Local.Parse, LocalParse::Plain) << b.name;
}

INSTANTIATE_TEST_SUITE_P(Terminal, AvatarBound, ::testing::ValuesIn(Bounds), test::ByName());

// Thirteen bytes that would clear the window sixteen million times.
TEST_F(Terminal, NestedFormFeedsEndWithABlankWindow) {
    Write("text" + Bytes({0x16, 0x19, 0x09, 0x16, 0x19, 0x05, 0x16, 0x19, 0x01, 0x0c, 0xff, 0xff, 0xff}) +
          "after");
    EXPECT_EQ(Rows(1, 2), " 1|after|03\n 2||03\n");
    EXPECT_EQ(Cursor(), "1,6 attr 03");
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

// Sixty nestings of 255 would be 255 to the 60th glyphs; the bound keeps it
// to one pattern's worth per repetition.
TEST_F(Terminal, HostilePatternEnds) {
    std::string pattern = "X";
    while (pattern.size() + 4 <= 255)
        pattern = Bytes({0x16, 0x19, static_cast<int>(pattern.size())}) + pattern + "\xFF";
    Write(Bytes({0x16, 0x19, static_cast<int>(pattern.size())}) + pattern + "\x02" "END");
    EXPECT_EQ(Local.Parse, LocalParse::Plain);
    EXPECT_EQ(test::CharAtCell(Local.CursorRow, Local.CursorCol - 1), 'D');
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

// A repeat whose count byte meets a Ctrl-V that the dispatcher has taken
// (here: the previous repetition's last byte) is expanded where it
// stands too, so a pattern never runs another pattern.
TEST_F(Terminal, RepeatAcrossRepetitionsIsExpandedInPlace) {
    Write("\x16\x19\x04\x19\x01\x03\x16\x03" "E");
    // 3 glyphs 01 from the first repetition's Ctrl-Y, then 22 glyphs 03 from
    // the nested repeat that the second repetition starts, and 22 more.
    EXPECT_EQ(Cursor(), "1,49 attr 07");
    EXPECT_EQ(test::CharAtCell(1, 3), 0x01);
    EXPECT_EQ(test::CharAtCell(1, 4), 0x03);
    EXPECT_EQ(test::CharAtCell(1, 47), 0x03);
    EXPECT_EQ(test::CharAtCell(1, 48), 'E');
}

namespace {

struct Split {
    const char* name;
    std::string input;
};

const Split Splits[] = {
    {"a clear inside text", "ab\x1b[2Jc"},
    {"colour, goto, save, restore and erase line", "\x1b[1;44m\x1b[10;20HA\x1b[sB\x1b[u\x1b[K"},
    {"a long parameter and eleven renditions", "\x1b[1999H\x1b[1;1;1;1;1;1;1;1;1;1;1;31mx"},
    {"avatar colour and goto", "\x16\x01\x1e" "B\x16\x08\x05\x0a" "C"},
    {"nested patterns", "\x16\x19\x03" "ABC\x02\x16\x19\x06\x16\x19\x01x\x03y\x02"},
    {"music", "\x1b[MFabc\x0eZ\x1b[MX"},
    {"a repeat, area fills and an area clear", "\x19Q\x04\x16\x0d\x1f*\x01\x01\x16\x0c\x4f\x02\x03"},
    {"insert mode, delete and scroll", "12345\x1b[1;3H\x16\x09xy\x16\x0e\x16\x0a\x01\x01\x01\x17\x50"},
    // Line feeds on the bottom row, with wraps, tabs and colour changes
    // between them.
    {"line feeds on the bottom row",
     "\x1b[23;1Ha\nb\r\n" + std::string(85, 'x') + "\nc\td\b\n\x1b[44me\nf\n\n"},
    {"line feeds among colours and repeats", "\x1b[20;1H1\n2\n3\n4\n5\n6\x16\x01\x1fx\n7\n\x19-\x50\n8"},
    {"insert mode on the bottom row", "\x1b[23;75H\x16\x09" "abcdefgh\ni\nj\x0ck\n\x1b[23;1Hl\n\x1b[Am\n\n"},
    // Clears of a window that is blank already, and of one where
    // something has just been stored: each clear between the others.
    {"clears of a blank window and a stored one",
     "\f\fA\f\x19Z\x02\f\x16\x0d\x03Z\x01\x01\f\x16\x0d\x1f \x01\x01\f\x19 \x02\f"},
    {"clears after each kind of store", "\f\x1b[44m\x1b[K\x1b[40m\x1b[J\x1b[44m\x16\x0c\x43\x01\x01\x1b[40m\x1b[J"
     "\x1b[44m\x16\x0a\x01\x01\x01\x17\x50\x1b[40m\x1b[J\x1b[1;2H\x1b[44m\b\x1b[40m\x1b[J"
     "\x1b[44m\x16\x0e\x1b[40m\x1b[J\x1b[44m\x1b[23H\n\x1b[40m\x1b[J\x1b[1;5H\x16\x0e\x1b[J"},
};

}  // namespace

class SplitAcrossTexts : public Terminal, public ::testing::WithParamInterface<Split> {};

// Whatever the split, the screen ends the same as with the text in one:
// each way of writing it starts again from the fresh screen.
TEST_P(SplitAcrossTexts, SequencesSplitAcrossTexts) {
    const std::string& input = GetParam().input;
    Write(input);
    const std::string whole = Rows(1, 25) + Cursor();
    for (size_t cut = 1; cut < input.size(); ++cut) {
        screen::FreshScreen();
        Write(input.substr(0, cut));
        Write(input.substr(cut));
        EXPECT_EQ(Rows(1, 25) + Cursor(), whole) << "cut at " << cut;
    }
    screen::FreshScreen();
    for (char byte : input) Write(std::string(1, byte));
    EXPECT_EQ(Rows(1, 25) + Cursor(), whole) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Terminal, SplitAcrossTexts, ::testing::ValuesIn(Splits), test::ByName());

// A scroll area's line count of 0 stands for TextWindowBottom lines.
TEST_F(Terminal, ScrollAreaOfNoLinesScrollsByTheTextWindowBottom) {
    State.TextWindowBottom = 2;
    Write("r1\r\nr2\r\nr3\r\nr4\r\nr5");
    Write(Bytes({0x16, 0x0a, 0, 1, 1, 5, 80}));
    EXPECT_EQ(Rows(1, 6), " 1|r3|07\n 2|r4|07\n 3|r5|07\n 4||07\n 5||07\n 6||07\n");
}

// A clear area blanks all of its rectangle, even one taller than
// TextWindowBottom (here in a window of the whole screen).
TEST_F(Terminal, ClearAreaBlanksARectangleTallerThanTheTextWindow) {
    SetLocalWindow(-1, 0, 0, 0, 0);
    Write("\x1b[1;1Htop\x1b[25;1Hbottom\x1b[H");
    Write(Bytes({0x16, 0x0c, 0x1f, 24, 79}));
    EXPECT_EQ(Rows(1, 1) + Rows(24, 25), " 1||1F\n24||1F\n25||1F\n");
}
