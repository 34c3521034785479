// The emulator's test fixture and the compact forms its tests compare: a
// row as "NN|text|attributes", the cursor as "R,C attr HH".
#pragma once

#include "door/terminal/local.h"
#include "platform/video.h"
#include "tests/door_fixture.h"
#include "tests/page_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace morvan {

namespace screen {

inline std::string Row(int row) { return test::PageRow(row, test::RowForm::Coded); }

inline std::string Rows(int from, int to) {
    std::string out;
    for (int row = from; row <= to; ++row) out += Row(row) + "\n";
    return out;
}

inline std::string Cursor() {
    char out[32];
    std::snprintf(out, sizeof out, "%d,%d attr %02X", Local.CursorRow, Local.CursorCol,
                  Local.Attribute & 0xFF);
    return out;
}

inline void Write(std::string_view bytes) { LocalWrite(bytes); }

// Places the cursor without the emulator's help.
inline void Put(int row, int col) {
    Local.CursorRow = static_cast<int16_t>(row);
    Local.CursorCol = static_cast<int16_t>(col);
    LocalSyncOffset();
}

// Fills rows 24 and 25 the way the status line would, to see they stay.
inline void MarkStatusRows() {
    for (int i = 23 * TextRowBytes; i < TextPageBytes; i += 2) {
        TextPage[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
        TextPage[i + 1] = 0x4E;
    }
}

inline bool StatusRowsUntouched() {
    for (int i = 23 * TextRowBytes; i < TextPageBytes; i += 2)
        if (TextPage[i] != 'a' + (i / 2) % 26 || TextPage[i + 1] != 0x4E) return false;
    return true;
}

// The screen DoorInit leaves, with AVATAR decoding on and the status rows
// marked.
inline void FreshScreen() {
    ResetDoorAndMachine();
    State.LocalAvatar = 1;
    LocalReset();
    MarkStatusRows();
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override { FreshScreen(); }
};

// A parameterised case's name from the bytes it writes: "\x1b[5;7H" is
// "Esc5_7H"; what is neither a letter nor a digit is its hex code.
inline std::string SequenceName(std::string_view bytes) {
    std::string name;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) name += c;
        else if (c == '\x1b') name += "Esc";
        else if (c == ';') name += '_';
        else if (c != '[') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", byte);
            name += hex;
        }
    }
    return name;
}

// Bytes written from a cursor position on a fresh screen, and the rows,
// cursor and attribute they leave.
struct Case {
    const char* name;
    int row, col;  // where the cursor starts
    std::string input;
    int from, to;  // the rows compared; none when rows is empty
    std::string rows;
    const char* cursor;
};

inline void Check(const Case& c) {
    FreshScreen();
    Put(c.row, c.col);
    Write(c.input);
    if (!c.rows.empty()) {
        EXPECT_EQ(Rows(c.from, c.to), c.rows) << c.name;
    }
    EXPECT_EQ(Cursor(), c.cursor) << c.name;
    EXPECT_TRUE(StatusRowsUntouched()) << c.name;
}

}  // namespace screen

}  // namespace morvan
