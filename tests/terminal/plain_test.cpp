// Plain text and control characters on the local screen: the wrap, the
// scroll inside the window, the window's edges, the hardware cursor.
#include "tests/terminal/screen.h"

#include <string>

using namespace morvan;

using screen::Terminal;

namespace {

using screen::Cursor;
using screen::Put;
using screen::Rows;
using screen::Write;

using screen::Case;

// Exactly one row wide, so the wrap comes as the last x lands: the cursor is on row 2 before the
// CR LF, which is why z ends up on row 3.
const std::string Eighty(80, 'x');

// Positions are row, then column. In the LF case abc fills columns 10 to 12, the scroll lifts it
// to row 22 and the cursor stays at column 13. The glyph case passes its length because the text
// holds a NUL, and "\x1b" "7" is split so that the 7 is not read as part of the hex escape.
const Case PlainCases[] = {
    {"text", 1, 1, "Hello", 1, 1, " 1|Hello|07\n", "1,6 attr 07"},
    {"wrap without scrolling", 5, 78, "ABCD", 5, 6,
     " 5|                                                                             ABC|07\n"
     " 6|D|07\n",
     "6,2 attr 07"},
    {"full row then CR LF leaves an empty line", 1, 1, Eighty + "\r\nz", 1, 3,
     " 1|" + Eighty + "|07\n 2||07\n 3|z|07\n", "3,2 attr 07"},
    {"LF at the bottom scrolls and keeps the column", 23, 10, "abc\n", 22, 23,
     "22|         abc|07\n23||07\n", "23,13 attr 07"},
    {"CR never scrolls", 23, 10, "\r", 23, 23, "23||07\n", "23,1 attr 07"},
    {"BS blanks the cell before", 1, 1, "AB\b", 1, 1, " 1|A|07\n", "1,2 attr 07"},
    {"BS at the left edge does nothing", 3, 1, "\b", 3, 3, " 3||07\n", "3,1 attr 07"},
    {"BS never goes to the line above", 3, 1, "\b\bq", 2, 3, " 2||07\n 3|q|07\n", "3,2 attr 07"},
    {"control codes are glyphs", 1, 1, std::string("\a\0\x01\x1a\x7f\xfe", 6), 1, 1,
     " 1|\\07\\00\\01\\1A\\7F\\FE|07\n", "1,7 attr 07"},
    {"FF clears in cyan", 4, 4, "AB\fC", 1, 2, " 1|C|03\n 2||03\n", "1,2 attr 03"},
    {"ESC and another byte shows the byte", 1, 1, "\x1b" "7\x1b(B", 1, 1, " 1|7(B|07\n",
     "1,4 attr 07"},
};

// Tabs stop at columns 8, 16, ... 80 and never pass the window's edge.
TEST_F(Terminal, TabStops) {
    // Starting column, then the column after the tab: from 8, itself a stop, the tab goes on to
    // 16.
    constexpr int cases[][2] = {{1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {79, 80}, {80, 80}};
    for (const auto& c : cases) {
        Put(2, c[0]);
        Write("\t");
        EXPECT_EQ(Local.CursorCol, c[1]) << "from column " << c[0];
    }
    EXPECT_EQ(Rows(2, 2), " 2||07\n") << "a tab writes nothing";
}

}  // namespace

TEST_F(Terminal, PlainAndControlCharacters) {
    // Check starts each case on a fresh screen, so their order does not matter.
    for (const Case& c : PlainCases) screen::Check(c);
}

TEST_F(Terminal, WrapOnTheLastRowScrollsTheWindowOnly) {
    // The 80th x wraps past row 23, which scrolls once: row22 moves to row 21 and the x's to row
    // 22.
    Write("\x1b[1;1Htop\x1b[22;1Hrow22\x1b[23;1H" + Eighty);
    EXPECT_EQ(Rows(20, 23), "20||07\n21|row22|07\n22|" + Eighty + "|07\n23||07\n");
    EXPECT_EQ(Rows(1, 1), " 1||07\n") << "row 1 scrolled away";
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

TEST_F(Terminal, ScrollingBlanksInTheCurrentAttribute) {
    // 44 turns attribute 07 into 17, and the row the LF brings in must carry it.
    Write("\x1b[44m\x1b[23;1H\n");
    EXPECT_EQ(Rows(23, 23), "23||17\n");
}

// A window inside the screen: text wraps at its right edge, cursor
// positions count from its corner, and nothing outside it changes.
TEST_F(Terminal, SmallWindow) {
    SetLocalWindow(-1, 10, 5, 20, 7);
    EXPECT_EQ(Cursor(), "5,10 attr 07");
    // The goto lands on screen row 6, column 12. 0 to 8 fill that row up to column 20 and 9ABCDEF
    // wraps to row 7; the two LFs then scroll twice, pushing 0 to 8 out and leaving 9ABCDEF on row
    // 5. The last goto is held to the corner 7,20.
    Write("\x1b[2;3H0123456789ABCDEF\r\n\nlast\x1b[9;99H");
    EXPECT_EQ(Rows(4, 8),
              " 4||07\n"
              " 5|         9ABCDEF|07\n"
              " 6||07\n"
              " 7|         last|07\n"
              " 8||07\n");
    // The scrolls blanked only the window's own cells.
    EXPECT_EQ(Cursor(), "7,20 attr 07");
    // Column 10 is ten steps back from 20; the backspaces beyond that must do nothing, so q lands
    // in column 10.
    Write("\b\b\b\b\b\b\b\b\b\b\b\b\bq");
    EXPECT_EQ(Local.CursorCol, 11) << "backspace stops at the window's left edge";
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

TEST_F(Terminal, WindowRequestsThatDoNotFitGiveTheWholeScreen) {
    struct Request {
        int16_t left, top, right, bottom;
        int winLeft, winTop, winRight, winBottom;
    };
    // The first two fit, even the single cell. The others pass 80 or 26, start below 1 or have
    // their edges reversed, and give all 25 rows, not 23.
    constexpr Request requests[] = {
        {1, 1, 80, 23, 1, 1, 80, 23},   {5, 3, 5, 3, 5, 3, 5, 3},
        {1, 1, 81, 23, 1, 1, 80, 25},   {1, 1, 80, 26, 1, 1, 80, 25},
        {10, 1, 9, 23, 1, 1, 80, 25},   {1, 10, 80, 9, 1, 1, 80, 25},
        {0, 1, 80, 23, 1, 1, 80, 25},   {1, 0, 80, 23, 1, 1, 80, 25},
        {-5, -5, 80, 23, 1, 1, 80, 25},
    };
    // The screen is not reset in between, so a request that does not fit must also replace the
    // window set before it.
    for (const Request& r : requests) {
        SetLocalWindow(-1, r.left, r.top, r.right, r.bottom);
        EXPECT_EQ((std::array<int, 6>{Local.WinLeft, Local.WinTop, Local.WinRight,
                                      Local.WinBottom, Local.CursorCol, Local.CursorRow}),
                  (std::array<int, 6>{r.winLeft, r.winTop, r.winRight, r.winBottom,
                                      r.winLeft, r.winTop}))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        // A row is 160 bytes, two per cell: the window at column 5, row 3 starts at 2 * 160 + 4 *
        // 2 = 328.
        EXPECT_EQ(Local.WriteOffset, (r.winTop - 1) * 160 + (r.winLeft - 1) * 2);
    }
}

TEST_F(Terminal, ResetKeepsTheAvatarFieldsButEndsTheSequence) {
    // Left without its final byte, so the sequence is still open when the reset comes.
    Write("\x1b[1;3");
    Local.InsertMode = 1;
    LocalReset();
    EXPECT_EQ(Local.Parse, LocalParse::Plain);
    EXPECT_EQ(Local.InsertMode, 1);
    EXPECT_EQ(Local.Params[0], 1) << "the parameters are left as they were";
    // Were the sequence still open, this m would end it as a colour change and show nothing.
    Write("m");
    EXPECT_EQ(Rows(1, 1), " 1|m|07\n");
}

// Each text places the hardware cursor once, at the emulator's cursor;
// an empty text only places it.
TEST_F(Terminal, HardwareCursorFollowsEachText) {
    Write("abc\r\nde");
    // Counted from 0: the emulator's 2,3 is 1,2 here.
    EXPECT_EQ(HardwareCursor.row0, 1);
    EXPECT_EQ(HardwareCursor.col0, 2);
    // Cleared so that the position checked next can only come from the empty text.
    HardwareCursor = {};
    Write("");
    EXPECT_EQ(HardwareCursor.row0, 1);
    EXPECT_EQ(HardwareCursor.col0, 2);
}
