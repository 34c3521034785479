// Door output: bytes on the line and on the local screen, colours in every
// mode, clearing and centring.
#include "tests/door/door_values.h"

#include <string>
#include <utility>

using namespace morvan;

namespace {

using doortest::DoorTest;
using test::M;

// Compares what the output calls send, collected in M.lineOut, with what they leave on the local
// screen and in Local.Attribute. Most tests start a call on port "1" in a chosen graphics mode,
// some then force an attribute or mark the time field, and one output call follows. A redrawn time
// field is the sign that a monitor pass ran. The centring test needs no started call, since it
// only looks at the returned string.
class OutputTest : public DoorTest {
protected:
    void StartWithLine(const std::string& graphics) {
        Use("1", graphics);
        Start();
    }
};

// Takes the digit as an index, so "2" gives "Avatar"; anything outside "0" to "3" would read past
// the table.
std::string ModeName(const char* graphics) {
    constexpr const char* Names[] = {"Plain", "Ansi", "Avatar", "Rip"};
    return Names[graphics[0] - '0'];
}

struct ColourCase {
    const char* graphics;
    int16_t from;
    int16_t foreground, background;
    const char* sent;
    int16_t after;
};

// An attribute is background * 16 + foreground, so 11 on 1 is 0x1B, which AVATAR sends as one
// byte. ANSI sends just the parts that change: 0x0F to 12 on 0 stays bright and needs only the red
// code. Going from 0x1E to 7 on 1 must drop brightness, which takes a reset, and that loses the
// background too, so both colours follow. Plain mode sends nothing and keeps the old attribute.
constexpr ColourCase ColourCases[] = {
    {"0", 0x07, 14, 0, "", 0x07},
    {"0", 0x1E, 7, 0, "", 0x1E},
    {"1", 0x07, 14, 0, "\x1b[1m\x1b[33m", 0x0E},
    {"1", 0x1E, 7, 1, "\x1b[0m\x1b[37m\x1b[44m", 0x17},
    {"1", 0x0F, 12, 0, "\x1b[31m", 0x0C},
    {"1", 0x1E, 4, 1, "\x1b[0m\x1b[31m\x1b[44m", 0x14},
    {"1", 0x07, 7, 1, "\x1b[44m", 0x17},
    {"1", 0x07, 7, 0, "", 0x07},
    {"2", 0x07, 11, 1, "\x16\x01\x1b", 0x1B},
    {"2", 0x07, 15, 12, "\x16\x01\xcf", 0xCF},
    {"2", 0x1B, 11, 1, "", 0x1B},
};

class OutputColour : public OutputTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(OutputColour, ColourSendsOnlyWhatDiffersInEachMode) {
    const ColourCase& c = GetParam();
    StartWithLine(c.graphics);
    Local.Attribute = c.from;
    DoorColor(c.foreground, c.background);
    EXPECT_EQ(M.lineOut, c.sent);
    EXPECT_EQ(Local.Attribute, c.after);
}

INSTANTIATE_TEST_SUITE_P(Output, OutputColour, ::testing::ValuesIn(ColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                             const ColourCase& c = info.param;
                             // Test names must be unique, so all four inputs go in; the attribute
                             // appears in decimal, as in "AnsiFrom30To7On1" for 0x1E.
                             return ModeName(c.graphics) + "From" + std::to_string(c.from) + "To" +
                                    std::to_string(c.foreground) + "On" + std::to_string(c.background);
                         });

TEST_F(OutputTest, ColourAlreadySetRunsNoMonitorPass) {
    StartWithLine("1");
    MarkTimeField();
    DoorColor(7, 0);
    EXPECT_TRUE(TimeFieldMarked());
    // A real change sends bytes and runs the monitor, which writes the time field over the mark.
    DoorColor(7, 1);
    EXPECT_FALSE(TimeFieldMarked());
}

// Blink cannot be sent in ANSI: a bright background goes out as its low
// bits every time, since the attribute never matches it.
TEST_F(OutputTest, AnsiBrightBackgroundIsSentAgain) {
    StartWithLine("1");
    // Background 9 asks for attribute 0x97, but its low bits 1 only give 0x17, so the second call
    // sees a difference again.
    DoorColor(7, 9);
    DoorColor(7, 9);
    EXPECT_EQ(M.lineOut, "\x1b[44m\x1b[44m");
}

TEST_F(OutputTest, PrintRoutinesSendTheirBytes) {
    StartWithLine("0");
    DoorPrintLine("Hi");
    DoorNewLine(0);
    DoorNewLine(-2);
    DoorBackspace(0);
    DoorNewLine(2);
    DoorBackspace(2);
    // Counts of zero or less add nothing: the first CR LF ends the printed line, the other two
    // come from DoorNewLine(2). Each backspace is sent as back, blank, back.
    EXPECT_EQ(M.lineOut, "Hi\r\n\r\n\r\n\b \b\b \b");
    EXPECT_EQ(doortest::DoorTest::Cells(1, 1, 2), "Hi");
}

TEST_F(OutputTest, EmptyPrintStillRunsTheMonitor) {
    StartWithLine("1");
    MarkTimeField();
    DoorPrint("");
    EXPECT_EQ(M.lineOut, "");
    EXPECT_EQ(Cells(25, 72, 9), " 180 min.");
}

struct ClsCase {
    const char* graphics;
    const char* sent;
    int16_t attribute;
};

// The form feed leaves cyan, attribute 3, even in plain mode; the ANSI reset leaves 7.
constexpr ClsCase ClsCases[] = {
    {"0", "\f", 3},
    {"1", "\x1b[0m\x1b[2J\x1b[H", 7},
    {"2", "\f", 3},
};

class OutputCls : public OutputTest, public ::testing::WithParamInterface<ClsCase> {};

TEST_P(OutputCls, ClsClearsBothScreensAndRedrawsTheStatusLine) {
    const ClsCase& c = GetParam();
    StartWithLine(c.graphics);
    DoorPrint("text");
    // Covers the caller's name, so finding it again below proves the status line was redrawn.
    ScreenWrite("junk", 25, 2, 7);
    DoorCls();
    EXPECT_EQ(M.lineOut, std::string("text") + c.sent);
    EXPECT_EQ(Local.Attribute, c.attribute);
    EXPECT_EQ(Local.CursorRow, 1);
    EXPECT_EQ(Local.CursorCol, 1);
    EXPECT_EQ(test::RowText(1), std::string(80, ' '));
    EXPECT_EQ(test::AttrAt(1, 1), c.attribute);
    EXPECT_EQ(Cells(25, 2, 10), "John Smith");
}

INSTANTIATE_TEST_SUITE_P(Output, OutputCls, ::testing::ValuesIn(ClsCases),
                         [](const ::testing::TestParamInfo<ClsCase>& info) {
                             return ModeName(info.param.graphics);
                         });

TEST_F(OutputTest, ColourAfterAvatarClsMatchesCyan) {
    StartWithLine("2");
    DoorCls();
    M.lineOut.clear();
    // The clear left attribute 3, which is what is asked for here, so there is nothing to send.
    DoorColor(3, 0);
    EXPECT_EQ(M.lineOut, "");
}

class OutputResetColour : public OutputTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutputResetColour, ResetColourOnlyOutsidePlainMode) {
    const char* graphics = GetParam();
    StartWithLine(graphics);
    Local.Attribute = 0x1E;
    DoorResetColor();
    // AVATAR callers get the ANSI reset as well.
    EXPECT_EQ(M.lineOut, graphics[0] == '0' ? "" : "\x1b[0m") << graphics;
}

INSTANTIATE_TEST_SUITE_P(Output, OutputResetColour, ::testing::Values("0", "1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return ModeName(info.param);
                         });

struct CenterCase {
    int16_t level;
    size_t length;
    std::string prefix;
};

// Plain mode returns to column 1 and pads with (80 - length) / 2 blanks, rounded down: 38 for 4
// characters, 37 for 5. ANSI moves right by one less, 37 for 4 characters and 0 for 78, and AVATAR
// names row 5 and column 38 (0x26) outright. From 79 characters on, a bare carriage return is left
// in each mode.
const CenterCase CenterCases[] = {
    {0, 4, "\r" + std::string(38, ' ')},
    {0, 5, "\r" + std::string(37, ' ')},
    {0, 0, "\r" + std::string(40, ' ')},
    {1, 4, "\x1b[37C"},
    {1, 78, "\x1b[0C"},
    {2, 4, std::string{'\x16', '\x08', '\x05', '\x26'}},
    {0, 79, "\r"},
    {1, 79, "\r"},
    {2, 80, "\r"},
    {1, 100, "\r"},
};

TEST_F(OutputTest, CenterPrefixesTheTextForEachMode) {
    // The AVATAR prefix carries this row as its \x05 byte.
    Local.CursorRow = 5;
    for (const CenterCase& c : CenterCases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " length " + std::to_string(c.length));
        State.GraphicsLevel = c.level;
        std::string text(c.length, 'x');
        EXPECT_EQ(DoorCenter(text), c.prefix + text);
    }
    EXPECT_EQ(M.lineOut, "");
}

struct AvatarCase {
    const char* port;
    const char* graphics;
    int16_t localAvatar;  // setting 19
    bool decoded;
};

// The local screen decodes AVATAR only where the caller's terminal does,
// and without a line; setting 19 at 0 turns it off everywhere.
constexpr AvatarCase AvatarCases[] = {
    {"1", "0", 1, false}, {"1", "1", 1, false}, {"1", "2", 1, true},  {"1", "3", 1, true},
    {"0", "0", 1, true},  {"0", "2", 1, true},  {"1", "2", 0, false}, {"0", "2", 0, false},
};

// Ctrl-Y "A" 3: three A's decoded, else the A and a heart stay on screen.
const std::string Repeat = "\x19" "A\x03";

bool Decoded(int row) { return test::RowText(row).substr(0, 3) == "AAA"; }
// Searches the whole row, so whatever the undecoded Ctrl-Y leaves in front does not matter.
bool Undecoded(int row) { return test::RowText(row).find("A\x03") != std::string::npos; }

class OutputLocalAvatar : public OutputTest, public ::testing::WithParamInterface<AvatarCase> {};

TEST_P(OutputLocalAvatar, LocalScreenDecodesAvatarOnlyForAnAvatarCaller) {
    const AvatarCase& c = GetParam();
    Use(c.port, c.graphics);
    settings[SettingLocalAvatar] = c.localAvatar;
    Start();
    DoorPrint(Repeat);
    EXPECT_TRUE(c.decoded ? Decoded(1) : Undecoded(1)) << test::RowText(1);
    EXPECT_EQ(State.LocalAvatar, c.decoded ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Output, OutputLocalAvatar, ::testing::ValuesIn(AvatarCases),
                         [](const ::testing::TestParamInfo<AvatarCase>& info) {
                             const AvatarCase& c = info.param;
                             // The suffix keeps names unique: port "1" with graphics "2" occurs
                             // with the setting both on and off.
                             return std::string(c.port[0] == '0' ? "Local" : "Line") + ModeName(c.graphics) +
                                    (c.localAvatar ? "" : "SettingOff");
                         });

TEST_F(OutputTest, LocalAvatarFollowsTheGraphicsLevel) {
    Use("1", "1");
    Start();
    SetGraphicsLevel(2);
    DoorPrint(Repeat + "\r\n");
    // The new level affects only later output: row 1 keeps its decoded A's, while the same bytes
    // on row 2 stay raw.
    SetGraphicsLevel(1);
    DoorPrint(Repeat);
    EXPECT_TRUE(Decoded(1));
    EXPECT_TRUE(Undecoded(2));
}

// The line is told whether the caller takes AVATAR: its character set
// passes an AVATAR caller's commands as they are.
class OutputLineAvatar : public OutputTest,
                         public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(OutputLineAvatar, TheLineKnowsWhetherTheCallerTakesAvatar) {
    const auto& [graphics, avatar] = GetParam();
    Use("1", graphics);
    Start();
    // Level 3 counts as an AVATAR caller too.
    EXPECT_EQ(M.avatarCaller, avatar) << graphics;
}

INSTANTIATE_TEST_SUITE_P(Output, OutputLineAvatar,
                         ::testing::Values(std::pair{"0", 0}, std::pair{"1", 0}, std::pair{"2", 1},
                                           std::pair{"3", 1}),
                         [](const ::testing::TestParamInfo<std::pair<const char*, int>>& info) {
                             return ModeName(info.param.first);
                         });

TEST_F(OutputTest, TheLineHearsOfEachNewGraphicsLevel) {
    Use("1", "3");
    Start();
    // Starting from 3, where the flag is 1, makes both calls change it.
    SetGraphicsLevel(1);
    EXPECT_EQ(M.avatarCaller, 0);
    SetGraphicsLevel(2);
    EXPECT_EQ(M.avatarCaller, 1);
}

}  // namespace
