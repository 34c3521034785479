// The emulator's one-byte and one-line routines a door may call between
// texts: LocalPutChar keeps every open sequence across calls and leaves the
// hardware cursor alone; LocalScrollUp moves the window's rows only.
#include "tests/case_name.h"
#include "tests/terminal/screen.h"

#include <string>

using namespace morvan;

using screen::Cursor;
using screen::FreshScreen;
using screen::Put;
using screen::Rows;
using screen::Terminal;

namespace {

// Bytes fed one call each must leave what the same bytes as one text leave.
struct PutCharCase {
    const char* name;
    int row, col;
    std::string bytes;
};

const PutCharCase PutCharCases[] = {
    {"text that wraps", 1, 78, "ABCD"},
    {"LF at the bottom scrolls", 23, 10, "abc\nd"},
    {"an ANSI goto and colour", 1, 1, "\x1b[2;5H\x1b[1;33mhi\x1b[0m!"},
    {"ANSI music, then text", 3, 1, "\x1b[MFcde\x0eok"},
    {"an AVATAR goto, colour and repeat", 1, 1, "\x16\x08\x03\x04\x16\x01\x1e" "\x19z\x05"},
    {"an AVATAR pattern", 4, 1, "\x16\x19\x02" "ab\x03."},
    {"an AVATAR scroll of an area", 1, 1, "row1\r\nrow2\x16\x0a\x01\x01\x01\x02\x50"},
};

class PutChar : public ::testing::TestWithParam<PutCharCase> {};

TEST_P(PutChar, BytesOneAtATimeActAsOneText) {
    const PutCharCase& c = GetParam();
    FreshScreen();
    Put(c.row, c.col);
    LocalWrite(c.bytes);
    const std::string rows = Rows(1, 25), cursor = Cursor();

    FreshScreen();
    Put(c.row, c.col);
    HardwareCursor = {7, 9};
    for (char byte : c.bytes) LocalPutChar(static_cast<uint8_t>(byte));
    EXPECT_EQ(Rows(1, 25), rows);
    EXPECT_EQ(Cursor(), cursor);
    EXPECT_EQ(HardwareCursor.row0, 7) << "only a text places the hardware cursor";
    EXPECT_EQ(HardwareCursor.col0, 9);
}

INSTANTIATE_TEST_SUITE_P(Terminal, PutChar, ::testing::ValuesIn(PutCharCases), test::ByName());

// Between two calls the page may have changed behind the emulator: a form
// feed then must clear the window again, not trust what it cleared before.
TEST_F(Terminal, PutCharClearsAPageChangedBetweenCalls) {
    LocalPutChar('\f');
    TextPage[(5 - 1) * TextRowBytes] = 'x';
    LocalPutChar('\f');
    EXPECT_EQ(Rows(5, 5), " 5||03\n");
}

// Each row is its letter across 30 columns in an attribute of its own, so
// every cell shows where it came from.
void FillRows() {
    for (int row = 1; row <= 23; ++row)
        for (int col = 1; col <= 30; ++col) {
            uint8_t* cell = TextPage + (row - 1) * TextRowBytes + (col - 1) * 2;
            cell[0] = static_cast<uint8_t>('A' + row - 1);
            cell[1] = static_cast<uint8_t>(0x20 + row);
        }
}

std::string Letters(char letter, int count) { return std::string(static_cast<size_t>(count), letter); }

struct ScrollCase {
    const char* name;
    int left, top, right, bottom;  // the window
    int from, to;                  // the rows compared
    std::string rows;
};

const ScrollCase ScrollCases[] = {
    {"the whole window", 1, 1, 80, 23, 1, 23,
     [] {
         std::string rows;
         for (int row = 1; row <= 22; ++row) {
             char number[8];
             std::snprintf(number, sizeof number, "%2d|", row);
             char attribute[16];
             std::snprintf(attribute, sizeof attribute, "%02X*30 07*50", 0x20 + row + 1);
             rows += number + Letters(static_cast<char>('A' + row), 30) + "|" + attribute + "\n";
         }
         return rows + "23||1E\n";
     }()},
    {"a small window leaves the cells around it", 10, 5, 20, 7, 4, 8,
     " 4|" + Letters('D', 30) + "|24*30 07*50\n"
     " 5|" + Letters('E', 9) + Letters('F', 11) + Letters('E', 10) + "|25*9 26*11 25*10 07*50\n"
     " 6|" + Letters('F', 9) + Letters('G', 11) + Letters('F', 10) + "|26*9 27*11 26*10 07*50\n"
     " 7|" + Letters('G', 9) + "           " + Letters('G', 10) + "|27*9 1E*11 27*10 07*50\n"
     " 8|" + Letters('H', 30) + "|28*30 07*50\n"},
};

class ScrollUp : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollUp, TheWindowMovesUpALineAndItsBottomIsBlankInTheAttribute) {
    const ScrollCase& c = GetParam();
    FreshScreen();
    const std::string statusRows = Rows(24, 25);
    SetLocalWindow(-1, static_cast<int16_t>(c.left), static_cast<int16_t>(c.top),
                   static_cast<int16_t>(c.right), static_cast<int16_t>(c.bottom));
    FillRows();
    Put(c.top + 1, c.left + 2);
    Local.Attribute = 0x1E;
    const std::string cursor = Cursor();
    LocalScrollUp();
    EXPECT_EQ(Rows(c.from, c.to), c.rows);
    EXPECT_EQ(Cursor(), cursor) << "the cursor stays";
    EXPECT_EQ(Rows(24, 25), statusRows);
}

INSTANTIATE_TEST_SUITE_P(Terminal, ScrollUp, ::testing::ValuesIn(ScrollCases), test::ByName());

// A window known blank in one attribute is no longer so once a scroll
// brings in a row of another: the next form feed clears it again.
TEST_F(Terminal, ScrollUpInAnotherAttributeIsClearedAgain) {
    LocalPutChar('\f');
    Local.Attribute = 0x1E;
    LocalScrollUp();
    LocalPutChar('\f');
    EXPECT_EQ(Rows(23, 23), "23||03\n");
}

}  // namespace
