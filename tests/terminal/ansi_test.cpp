// ANSI control sequences on the local screen: parameters and their limits,
// cursor commands, erasing, colours, music, and what is shown instead.
#include "tests/terminal/screen.h"

#include <string>
#include <string_view>

using namespace morvan;

using screen::Cursor;
using screen::Put;
using screen::Rows;
using screen::Terminal;
using screen::Write;

namespace {

// Feeds escape sequences to the local screen's decoder and compares the cells, the cursor and the
// current attribute with what is expected. Rows gives a row as number, text and attributes, where
// "07*4 17*76" means four cells of 07 and then 76 of 17. Cursor gives row, column and the
// attribute for the next text. The decoder's state is the global Local, which outlasts a Write, so
// loops whose cases move the cursor or write text call SetUp before each one.
struct Case {
    // A C string, so an input here cannot contain a zero byte.
    const char* input;
    const char* cursor;   // after the input, from row 10, column 20
    const char* row10;    // row 10 afterwards
};

// Cursor commands and parameter rules, from row 10, column 20.
const Case CursorCases[] = {
    {"\x1b[5;7H", "5,7 attr 07", "10||07"},
    {"\x1b[5;7f", "5,7 attr 07", "10||07"},
    {"\x1b[99;99H", "23,80 attr 07", "10||07"},
    {"\x1b[0;0H", "1,1 attr 07", "10||07"},
    {"\x1b[H", "1,1 attr 07", "10||07"},
    {"\x1b[;5H", "5,1 attr 07", "10||07"},
    {"\x1b[3;;8H", "3,8 attr 07", "10||07"},
    {"\x1b[1989H", "23,1 attr 07", "10||07"},
    {"\x1b[1999H", "10,22 attr 07", "10|                   9H|07"},
    {"\x1b[1990;5H", "10,24 attr 07", "10|                   0;5H|07"},
    {"\x1b[3A", "7,20 attr 07", "10||07"},
    {"\x1b[0A", "9,20 attr 07", "10||07"},
    {"\x1b[40A", "1,20 attr 07", "10||07"},
    {"\x1b[4B", "14,20 attr 07", "10||07"},
    {"\x1b[40B", "23,20 attr 07", "10||07"},
    {"\x1b[5C", "10,25 attr 07", "10||07"},
    {"\x1b[199C", "10,80 attr 07", "10||07"},
    {"\x1b[C", "10,21 attr 07", "10||07"},
    {"\x1b[5D", "10,15 attr 07", "10||07"},
    {"\x1b[99D", "10,1 attr 07", "10||07"},
    {"\x1b[sab\x1b[5;5Hc\x1b[ud", "10,21 attr 07", "10|                   db|07"},
    {"\x1b[6n", "10,20 attr 07", "10||07"},
    // Eleven parameters: the eleventh is never stored.
    {"\x1b[1;1;1;1;1;1;1;1;1;1;7H", "1,1 attr 07", "10||07"},
    // Past the tenth, digits run together and meet the 199 limit.
    {"\x1b[2;2;2;2;2;2;2;2;2;2;19;9;9H", "10,22 attr 07", "10|                   9H|07"},
    // What is not a command is shown, and the sequence is over.
    {"\x1b[?25l", "10,24 attr 07", "10|                   ?25l|07"},
    {"\x1b[5L", "10,21 attr 07", "10|                   L|07"},
    {"\x1b[2P", "10,21 attr 07", "10|                   P|07"},
    {"\x1b[1\x1b[2;3H", "2,3 attr 07", "10||07"},
    {"\x1b[3\r", "10,1 attr 07", "10||07"},
};

}  // namespace

class AnsiCursor : public Terminal, public ::testing::WithParamInterface<Case> {};

TEST_P(AnsiCursor, CursorSequences) {
    const Case& c = GetParam();
    Put(10, 20);
    Write(c.input);
    EXPECT_EQ(Cursor(), c.cursor) << c.input + 1;
    EXPECT_EQ(Rows(10, 10), std::string(c.row10) + "\n") << c.input + 1;
    EXPECT_EQ(Local.Parse, LocalParse::Plain) << c.input + 1;
}

INSTANTIATE_TEST_SUITE_P(Terminal, AnsiCursor, ::testing::ValuesIn(CursorCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return screen::SequenceName(info.param.input);
                         });

// Parameters count from the window's corner, and clamp to its edges.
TEST_F(Terminal, CursorSequencesInsideAWindow) {
    SetLocalWindow(-1, 11, 6, 30, 12);
    // Row 6 + 2 - 1 = 7 and column 11 + 3 - 1 = 13.
    Write("\x1b[2;3H");
    EXPECT_EQ(Cursor(), "7,13 attr 07");
    Write("\x1b[50;50H");
    EXPECT_EQ(Cursor(), "12,30 attr 07");
    // Nine rows up from 12 would be row 3; the move stops at the window's top, 6.
    Write("\x1b[9A\x1b[99D");
    EXPECT_EQ(Cursor(), "6,11 attr 07");
}

namespace {

// What the emulator holds after a text: the page, the cursor, the
// attribute and the last sequence's parameters.
std::string EmulatorState() {
    std::string state(reinterpret_cast<const char*>(TextPage), TextPageBytes);
    for (int value : {int{Local.CursorRow}, int{Local.CursorCol}, int{Local.WriteOffset},
                      int{Local.Attribute}, int{Local.ParamCount}, int{Local.ParamValue},
                      int{Local.ParamDigitSeen}, static_cast<int>(Local.Parse)})
        state += std::to_string(value) + ",";
    for (int16_t param : Local.Params) state += std::to_string(param) + ",";
    return state;
}

}  // namespace

// Cursor-drawn screens are read many bytes at once; one byte a call, or
// pieces that end anywhere, must leave every cell and field the same. Each
// text starts with a move followed by glyphs, which is where the reading
// at once begins.
TEST_F(Terminal, CursorDrawnScreensReadWholeAsByteByByte) {
    const char* const texts[] = {
        "\x1b[5;7Hab\x1b[3Ac\x1b[12;40H#\x1b[2D**\x1b[1;1Hx\x1b[9By\x1b[7Cz\x1b[4fw....",
        // Three digits, zeros, and moves past every edge.
        "\x1b[1;1Ha\x1b[100;200Hb\x1b[999Ac\x1b[0;0Hd\x1b[0Be\x1b[999Cf\x1b[999Dg\x1b[999Bh....",
        // Glyphs up to and onto the right edge, and at the page's end.
        "\x1b[1;78Habc\x1b[1;80Hxy\x1b[5;79Hq\x1b[23;73Habcdefg\x1b[23;80Hz\x1b[23;75Habcde\x1b[1;1H",
        // Shapes left to the byte loop: four digits, empty and extra
        // parameters, eight glyphs, a parameter cut off at the end.
        "\x1b[1;1Ha\x1b[1989Hb\x1b[;5Hc\x1b[5;Hd\x1b[3;;8He\x1b[1;2;3Hf\x1b[12345678Hg"
        "\x1b[2;2H12345678\x1b[3;3H\x1b[4;4Hh\x1b[5;6",
        // A window cleared, drawn on and cleared again.
        "\x1b[2J\x1b[3;3Hab\x1b[4;4Hcd\x1b[2J\x1b[5;5Hx\x1b[6;6Hy........",
        // Colours, controls and AVATAR between the moves.
        "\x1b[2;2Ha\x1b[1;31mb\x1b[3;3H\x07" "c\x1b[4;4H\rd\x1b[5;5H\x16\x01\x1f" "e\x1b[6;6H\x1b[Kf"
        "\x1b[7;7Hg\x1b" "8h\x1b[8;8Hi\x1b[Mj\x1b[9;9H\x0ck........",
    };
    struct Setting {
        int16_t left, top, right, bottom;
        int16_t insert;
    };
    constexpr Setting settings[] = {{1, 1, 80, 23, 0}, {10, 5, 20, 8, 0}, {1, 1, 80, 23, 1}};
    for (const Setting& setting : settings) {
        for (const char* text : texts) {
            const std::string_view bytes(text);
            std::string states[3];
            for (int way = 0; way < 3; ++way) {
                screen::FreshScreen();
                SetLocalWindow(-1, setting.left, setting.top, setting.right, setting.bottom);
                Local.InsertMode = setting.insert;
                if (way == 0) Write(bytes);
                for (size_t at = 0; way == 1 && at < bytes.size(); ++at)
                    LocalPutChar(static_cast<uint8_t>(bytes[at]));
                for (size_t at = 0; way == 2 && at < bytes.size(); at += 11)
                    Write(bytes.substr(at, 11));
                states[way] = EmulatorState();
            }
            EXPECT_EQ(states[0], states[1]) << "byte by byte, window " << setting.left << " insert "
                                            << setting.insert << ": " << text + 1;
            EXPECT_EQ(states[0], states[2]) << "in pieces, window " << setting.left << " insert "
                                            << setting.insert << ": " << text + 1;
        }
    }
}

// The low three bits are the foreground, bit 3 is bright, bits 4 to 6 are the background and bit 7
// is blink. Code 7 swaps the two colours but leaves bright and blink in place: 8E becomes E8.
// Codes apply from left to right: "0;1;5;34;47" from 0C goes through 07, 0F, 8F and 89 to F9.
TEST_F(Terminal, SelectGraphicRendition) {
    struct Rendition {
        uint8_t from;
        const char* params;
        uint8_t to;
    };
    constexpr Rendition renditions[] = {
        {0x07, "1;31", 0x0C}, {0x0C, "7", 0x48},  {0x48, "7", 0x0C},   {0x0C, "0", 0x07},
        {0x9F, "", 0x07},     {0x9F, ";", 0x07},  {0x07, "1;", 0x0F},   {0x07, "5", 0x87},
        {0x8E, "7", 0xE8},    {0x1F, "4", 0x1F},  {0x1F, "22", 0x1F},   {0x1F, "38;39;48;2", 0x1F},
        {0x1F, "100", 0x1F},  {0x0F, "30", 0x08}, {0x0F, "31", 0x0C},   {0x0F, "32", 0x0A},
        {0x0F, "33", 0x0E},   {0x0F, "34", 0x09}, {0x0F, "35", 0x0D},   {0x0F, "36", 0x0B},
        {0x8F, "37", 0x8F},   {0x8F, "40", 0x8F}, {0x8F, "41", 0xCF},   {0x8F, "42", 0xAF},
        {0x8F, "43", 0xEF},   {0x07, "44", 0x17}, {0x07, "45", 0x57},   {0x07, "46", 0x37},
        {0x07, "47", 0x77},   {0x07, "1;44", 0x1F}, {0x0C, "0;1;5;34;47", 0xF9},
        // Ten stored, the eleventh lost.
        {0x07, "1;1;1;1;1;1;1;1;1;1;31", 0x0F},
    };
    for (const Rendition& r : renditions) {
        Local.Attribute = r.from;
        Write(std::string("\x1b[") + r.params + "m");
        EXPECT_EQ(Local.Attribute, r.to) << std::hex << int{r.from} << " ESC[" << r.params << "m";
    }
    // Row 1 is still 07 although the last case left the attribute at 0F: a colour reaches cells
    // only when something is written.
    EXPECT_EQ(Rows(1, 1), " 1||07\n") << "nothing shown";
}

// Only the low byte of the attribute counts.
TEST_F(Terminal, RenditionOnAMonochromeSegment) {
    // The segment of the monochrome text buffer; red must still be stored as 04 there.
    Local.VideoSegment = 0xB000;
    Write("\x1b[31mR");
    EXPECT_EQ(Rows(1, 1), " 1|R|04*1 07*79\n");
}

class AnsiEraseDisplay : public Terminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnsiEraseDisplay, EraseDisplayClearsTheWholeWindowWhateverItsParameter) {
    const char* erase = GetParam();
    Write("\x1b[3;3Hsome text\x1b[23;80H*\x1b[1;44m");
    Write(erase);
    EXPECT_EQ(Rows(1, 1) + Rows(23, 23), " 1||1F\n23||1F\n") << erase + 1;
    EXPECT_EQ(Cursor(), "1,1 attr 1F") << erase + 1;
    EXPECT_TRUE(screen::StatusRowsUntouched());
}

INSTANTIATE_TEST_SUITE_P(Terminal, AnsiEraseDisplay,
                         ::testing::Values("\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[2J", "\x1b[7;7J"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return screen::SequenceName(info.param);
                         });

TEST_F(Terminal, EraseLineFromTheCursor) {
    // Even with parameter 2, only column 5 to the edge is blanked, 76 cells, and "0123" stays.
    Write("0123456789\x1b[1;5H\x1b[44m\x1b[2K");
    EXPECT_EQ(Rows(1, 1), " 1|0123|07*4 17*76\n");
    EXPECT_EQ(Cursor(), "1,5 attr 17");
}

namespace {

struct Music {
    const char* input;
    const char* row1;
    const char* cursor;
};

constexpr Music MusicCases[] = {
    {"\x1b[MFT120 O3 L4 CDE\x0eok", " 1|ok|07", "1,3 attr 07"},
    {"\x1b[5MFcde\x0eok", " 1|ok|07", "1,3 attr 07"},
    {"\x1b[MX", " 1|X|07", "1,2 attr 07"},
    {"\x1b[2MX", " 1|X|07", "1,2 attr 07"},
    {"\x1b[MF\x16\x01\x1f\x19z\x05\x0c" "abc\x1b[1mok", " 1|ok|0F*2 07*78", "1,3 attr 0F"},
    {"\x1b[M\x1b[1mok", " 1|ok|0F*2 07*78", "1,3 attr 0F"},
};

}  // namespace

class AnsiMusic : public Terminal, public ::testing::WithParamInterface<Music> {};

TEST_P(AnsiMusic, MusicIsSwallowed) {
    const Music& c = GetParam();
    Write(c.input);
    EXPECT_EQ(Rows(1, 1), std::string(c.row1) + "\n") << c.input + 1;
    EXPECT_EQ(Cursor(), c.cursor) << c.input + 1;
}

INSTANTIATE_TEST_SUITE_P(Terminal, AnsiMusic, ::testing::ValuesIn(MusicCases),
                         [](const ::testing::TestParamInfo<Music>& info) {
                             return screen::SequenceName(info.param.input);
                         });

// Short runs between sequences, with more bytes after them than the run
// holds: the cells past each run keep what they had, whatever the colour
// (blink and bright ones included) and wherever the run ends on its row.
TEST_F(Terminal, ShortRunsLeaveTheCellsAfterThemAlone) {
    Write("\x1b[1;1H" + std::string(80, 'Z') + "\x1b[1;1H\x1b[5;1;31ma\x1b[1;4Hbc\x1b[44m\x1b[1;78Hxyz"
          "\x1b[0m\x1b[2;1H");
    EXPECT_EQ(Rows(1, 2), " 1|aZZbc" + std::string(72, 'Z') + "xyz|8C*1 07*2 8C*2 07*72 9C*3\n 2||07\n");
}
