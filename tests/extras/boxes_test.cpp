// Boxes in each style with their shadow, and the light-bar menu.
#include "door/extras/boxes.h"
#include "tests/case_name.h"
#include "tests/extras/caller_fixture.h"

#include <string>
#include <tuple>

using namespace morvan;

namespace {

using extrastest::CallerTest;
using test::AttrAt;
using test::CharAtCell;
using test::M;

// Boxes and menus are drawn for a caller on the test machine's line and then checked in two
// places: the bytes sent, through Sent, and the cells of the local text page, through PageRow,
// CharAtCell and AttrAt. StartCaller comes before the drawing, since it picks the graphics mode
// and forgets what start-up sent. A menu's keys are queued before the menu is called, because the
// call itself reads them until an item is picked. Page rows and columns count from 1 but substr
// counts from 0, so column 5 is offset 4.
const std::string Esc = "\x1b";

class BoxesTest : public CallerTest {};

// The arguments are left column, top row, right column, bottom row, style and shadow: columns 1 to
// 10 by rows 1 to 4 leave eight cells between the sides. The top and bottom rows get a cursor
// move; the inner rows need none, as a CR LF already lands on column 1.
TEST_F(BoxesTest, DoubleLineBoxAtTheCorner) {
    StartCaller("1");
    DoorBox(1, 1, 10, 4, 4, 0);
    const std::string inner = "\xba" + std::string(8, ' ') + "\xba\r\n";
    EXPECT_EQ(Sent(), Esc + "[1;1H" "\xc9" + std::string(8, '\xcd') + "\xbb\r\n" + inner + inner +
                          Esc + "[4;1H" "\xc8" + std::string(8, '\xcd') + "\xbc\r\n");
    EXPECT_EQ(test::PageRow(1).substr(0, 10), "\xc9" + std::string(8, '\xcd') + "\xbb");
    EXPECT_EQ(test::PageRow(3).substr(0, 10), inner.substr(0, 10));
    EXPECT_EQ(test::PageRow(4).substr(0, 10), "\xc8" + std::string(8, '\xcd') + "\xbc");
}

TEST_F(BoxesTest, PlainModeDrawsNothing) {
    StartCaller("0");
    // Set by hand to a colour that start-up would not leave, so that a changed or restored
    // attribute shows up below.
    Local.Attribute = 0x1E;
    DoorBox(5, 5, 20, 10, 1, 1);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Local.Attribute, 0x1E);
}

struct StyleCase {
    int16_t style;
    std::string corners;  // top-left, horizontal, top-right, bottom-right, bottom-left, vertical
};

// Styles 0 and 9 lie outside 1 to 4 and must give the single-line frame of style 1.
const StyleCase StyleCases[] = {
    {1, "\xda\xc4\xbf\xd9\xc0\xb3"},
    {2, "\xd5\xcd\xb8\xbe\xd4\xb3"},
    {3, "\xd6\xc4\xb7\xbd\xd3\xba"},
    {4, "\xc9\xcd\xbb\xbc\xc8\xba"},
    {0, "\xda\xc4\xbf\xd9\xc0\xb3"},
    {9, "\xda\xc4\xbf\xd9\xc0\xb3"},
};

// The modes that draw boxes: ANSI ("1") and AVATAR ("2"); plain draws none.
const auto BoxModes = ::testing::Values("1", "2");

std::string ModeName(const char* graphics) {
    return std::string(graphics) == "1" ? "Ansi" : "Avatar";
}

class BoxStyle : public BoxesTest,
                 public ::testing::WithParamInterface<std::tuple<StyleCase, const char*>> {};

// The box covers columns 5 to 9 and rows 3 to 6, so three cells lie between the sides. Its inner
// rows start with a move of 4 to the right, from column 1 to column 5.
TEST_P(BoxStyle, EachStyleFramesTheBoxAwayFromTheCorner) {
    const auto& [c, graphics] = GetParam();
    StartCaller(graphics);
    DoorBox(5, 3, 9, 6, c.style, 0);
    const std::string& k = c.corners;
    std::string frame = std::string{k[0]} + k[1] + k[1] + k[1] + k[2];
    EXPECT_EQ(test::PageRow(3).substr(4, 5), frame);
    for (int row : {4, 5}) {
        EXPECT_EQ(test::PageRow(row).substr(0, 9), "    " + std::string{k[5]} + "   " + k[5]);
    }
    EXPECT_EQ(test::PageRow(6).substr(4, 5), std::string{k[4]} + k[1] + k[1] + k[1] + k[3]);
    EXPECT_NE(Sent().find(Esc + "[4C"), std::string::npos) << "inner rows move right, in AVATAR too";
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxStyle, ::testing::Combine(::testing::ValuesIn(StyleCases), BoxModes),
                         [](const ::testing::TestParamInfo<BoxStyle::ParamType>& info) {
                             return "Style" + std::to_string(std::get<0>(info.param).style) +
                                    ModeName(std::get<1>(info.param));
                         });

class BoxShadow : public BoxesTest, public ::testing::WithParamInterface<const char*> {};

// Colour 14 on 1 is attribute 0x1E. The box fills columns 3 to 8 of rows 2 to 5, so its shadow
// takes columns 9 and 10 of rows 3 to 6 and columns 5 to 10 of row 6. The scan runs to column 11
// to catch a shadow that is too wide, and the cells left over, such as row 6 column 3, must be
// blank.
TEST_P(BoxShadow, ShadowFallsRightAndBelowAndTheColourComesBack) {
    StartCaller(GetParam());
    DoorColor(14, 1);
    DoorBox(3, 2, 8, 5, 1, 1);
    EXPECT_EQ(Local.Attribute, 0x1E);
    for (int row = 2; row <= 6; ++row) {
        for (int col = 3; col <= 11; ++col) {
            bool right = row >= 3 && row <= 6 && (col == 9 || col == 10);
            bool below = row == 6 && col >= 5 && col <= 10;
            bool box = row <= 5 && col <= 8;
            SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
            if (right || below) {
                EXPECT_EQ(CharAtCell(row, col), 0xDB);
                EXPECT_EQ(AttrAt(row, col), 0x08);
            } else if (box) {
                EXPECT_EQ(AttrAt(row, col), 0x1E);
            } else {
                EXPECT_EQ(CharAtCell(row, col), ' ');
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxShadow, BoxModes,
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return ModeName(info.param);
                         });

// Items count from 1, so entry 0 of the table is an unused filler. The -1 in chosen is no possible
// answer, which shows whether the menu stored one. MarkedRow holds only for items whose widest is
// six characters, because the marker columns move with the width.
class LightBarTest : public CallerTest {
protected:
    DoorTextTable items{"", "Apple", "Banana", "Cherry"};
    int16_t chosen = -1;

    // Three items, widest 6: the items' text starts in column 38, the
    // markers stand in columns 36 and 45, item i on row 6 + i.
    void Menu() { LightBarMenu("Fruit", items, 3, chosen, 7, 14, 1, 5, 1, 0); }

    static bool MarkedRow(int row) { return CharAtCell(row, 36) == '>' && CharAtCell(row, 45) == '<'; }
};

TEST_F(LightBarTest, DrawsTheItemsInABoxCentredOnTheScreen) {
    StartCaller("1");
    test::PushLine("\r");
    Menu();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(test::PageRow(5).substr(33, 14), "\xda\xc4" "Fruit" + std::string(6, '\xc4') + "\xbf");
    EXPECT_EQ(test::PageRow(6).substr(33, 14), "\xb3" + std::string(12, ' ') + "\xb3");
    EXPECT_EQ(test::PageRow(7).substr(33, 14), "\xb3 > Apple  < \xb3");
    EXPECT_EQ(test::PageRow(8).substr(33, 14), "\xb3   Banana   \xb3");
    EXPECT_EQ(test::PageRow(9).substr(33, 14), "\xb3   Cherry   \xb3");
    EXPECT_EQ(test::PageRow(10).substr(33, 14), "\xb3" + std::string(12, ' ') + "\xb3");
    EXPECT_EQ(test::PageRow(11).substr(33, 14), "\xc0" + std::string(12, '\xc4') + "\xd9");
    // The first letter of Banana is colour 14 on 1 and the rest of the word 7 on 1.
    EXPECT_EQ(AttrAt(8, 38), 0x1E) << "hot letter";
    EXPECT_EQ(AttrAt(8, 39), 0x17);
    EXPECT_EQ(Local.Attribute, 7) << "the colour in force before comes back";
}

// The first run, with Enter alone, records what drawing sends. The second must send the same bytes
// up to the final colour change, then blank the two markers on row 7 and write them on row 8.
// ESC[D takes the cursor back from column 46 onto the marker.
TEST_F(LightBarTest, MovingTheHighlightRewritesOnlyTheMarkers) {
    StartCaller("1");
    test::PushLine("\r");
    Menu();
    const std::string stayed = Sent();
    const std::string restore = Esc + "[40m";
    ASSERT_EQ(stayed.substr(stayed.size() - restore.size()), restore);

    // The same menu again on a door started the same way, with a move.
    ResetDoorAndMachine();
    lineMode = irqWord = 0;
    StartCaller("1");
    test::PushLine(Esc + "[B\r");
    Menu();
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(Sent(), stayed.substr(0, stayed.size() - restore.size()) + Esc + "[7;36H " + Esc +
                          "[7;45H " + Esc + "[8;36H>" + Esc + "[8;45H<" + Esc + "[D" + restore);
    EXPECT_TRUE(MarkedRow(8));
    EXPECT_FALSE(MarkedRow(7));
}

struct MenuCase {
    const char* name;
    std::string keys;
    int16_t chosen;
    int markedRow;  // where the markers are left
};

// Expected items follow from the moves: "228" goes from 1 to 2 to 3 and back to 2, and "17" goes
// to 3, then to 1, from where Up wraps to 3. A hot letter picks without moving the markers, so "C"
// returns 3 while row 7 is still marked.
const MenuCase MenuCases[] = {
    {"Enter picks the first", "\r", 1, 7},
    {"Down", Esc + "[B\r", 2, 8},
    {"Up on the first wraps to the last", Esc + "[A\r", 3, 9},
    {"Down on the last wraps to the first", Esc + "[K" + Esc + "[B\r", 1, 7},
    {"keypad 2 and 8", "228\r", 2, 8},
    {"keypad 1 is End, 7 Home", "17" + Esc + "[A\r", 3, 9},
    {"local cursor keys", std::string("\0P", 2) + "\r", 2, 8},
    {"a hot letter picks at once", "C", 3, 7},
    {"a hot letter after a move leaves the markers", Esc + "[BA", 1, 8},
    {"a lower-case letter picks nothing", "c\r", 1, 7},
    {"ESC and other keys are ignored", "x" + Esc + "[Z" + Esc + "[B\r", 2, 8},
};

class LightBarKeys : public LightBarTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(LightBarKeys, SelectionKeysHotLettersAndEnter) {
    const MenuCase& c = GetParam();
    StartCaller("1");
    // A leading NUL marks a local extended key, whose scan code is the next byte; the rest is
    // typed locally too. Other cases come from the caller's line.
    if (c.keys[0] == '\0') {
        test::PushExtended(static_cast<uint8_t>(c.keys[1]));
        test::PushKeys(c.keys.substr(2));
    } else {
        test::PushLine(c.keys);
    }
    Menu();
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_TRUE(MarkedRow(c.markedRow));
    EXPECT_TRUE(M.lineIn.empty() && M.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(LightBar, LightBarKeys, ::testing::ValuesIn(MenuCases), test::ByName());

// "2" is both the key for Down and the hot letter of the first item. The markers go to row 8, yet
// item 1 is returned.
TEST_F(LightBarTest, DigitThatIsAlsoAHotLetterMovesThenPicks) {
    StartCaller("1");
    items = {"", "2 pears", "Plums", "Kiwis"};
    test::PushLine("2");
    Menu();
    EXPECT_EQ(chosen, 1);
    // Widest 7: the markers stand in columns 35 and 45.
    EXPECT_EQ(CharAtCell(8, 35), '>') << "the move marked the second item first";
    EXPECT_EQ(CharAtCell(7, 35), ' ');
}

TEST_F(LightBarTest, NoItemsNoMenu) {
    StartCaller("1");
    LightBarMenu("Empty", items, 0, chosen, 7, 14, 1, 5, 1, 0);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
