// The menu as both sides see it: the caller's bytes, the local rows, the
// status rows, the choices at the prompt and the tools they start.
#include "tests/case_name.h"
#include "tests/menu/program.h"

#include "door/terminal/local.h"

#include <vector>

namespace morvan {

namespace program {
namespace {

constexpr std::string_view CrLf = "\r\n";
const std::string SixCrLf = Cat({CrLf, CrLf, CrLf, CrLf, CrLf, CrLf});
const std::string FiveCrLf = SixCrLf.substr(2);
constexpr std::string_view Quit = "Press [Enter] to quit this Program.\r\n";

// One pass of the menu and the closing lines, in each of the three forms;
// every one starts with the clear that door start-up sends.
const std::string PlainBytes = Cat({
    "\f",                                                     // start-up
    "\f", CrLf, CrLf,
    "\r", Blanks(29), "MV-System Command Menu\r\n", CrLf,
    "\r", Blanks(33), "2) Edit Menus\r\n", CrLf,
    "\r", Blanks(33), "3) Edit Files\r\n", CrLf,
    "\r", Blanks(33), "4) Config N1 \r\n", CrLf,
    SixCrLf,
    CrLf, FiveCrLf, Quit,
});

const std::string AnsiBytes = Cat({
    "\x1b[0m\x1b[2J\x1b[H",                                   // start-up
    "\x1b[0m\x1b[2J\x1b[H", CrLf, "\x1b[1m", "\x1b[36m", CrLf,
    "\x1b[35m", "\x1b[28C", "MV-System Command Menu\r\n", CrLf,
    "\x1b[34m", "\x1b[32C", "2) Edit Menus\r\n", CrLf,
    "\x1b[31m", "\x1b[32C", "3) Edit Files\r\n", CrLf,
    "\x1b[36m", "\x1b[32C", "4) Config N1 \r\n", CrLf,
    "\x1b[33m", SixCrLf,
    CrLf, "\x1b[37m", FiveCrLf, Quit,
    "\x1b[0m",                                                // DoorExit
});

const std::string AvatarBytes = Cat({
    "\f",                                                     // start-up
    "\f", CrLf, "\x16\x01\x0b", CrLf,
    "\x16\x01\x0d", "\x16\x08\x03\x1d", "MV-System Command Menu\r\n", CrLf,
    "\x16\x01\x09", "\x16\x08\x05\x21", "2) Edit Menus\r\n", CrLf,
    "\x16\x01\x0c", "\x16\x08\x07\x21", "3) Edit Files\r\n", CrLf,
    "\x16\x01\x0b", "\x16\x08\x09\x21", "4) Config N1 \r\n", CrLf,
    "\x16\x01\x0e", SixCrLf,
    CrLf, "\x16\x01\x0f", FiveCrLf, Quit,
    "\x1b[0m",                                                // DoorExit
});

struct Mode {
    const char* name;
    std::string_view path;
    std::string dropFile;
    const std::string& bytes;
};

const std::vector<Mode>& Modes() {
    static const std::vector<Mode> modes{
        {"plain", DoorSysPath, DoorSys("NG"), PlainBytes},
        {"ANSI", DoorSysPath, DoorSys("GR"), AnsiBytes},
        {"AVATAR", DorinfoPath, Dorinfo(), AvatarBytes},
    };
    return modes;
}

// Enter at the prompt, then the caller's CR at the final wait.
class Menu : public Program, public ::testing::WithParamInterface<Mode> {
protected:
    void RunOnce() {
        const Mode& mode = GetParam();
        DropFile(mode.path, mode.dropFile);
        test::PushKeys("\r");
        test::PushLine("\r");
        ASSERT_EQ(Run(), 0);
    }
};

TEST_P(Menu, CallerReceivesTheMenuByteForByte) {
    RunOnce();
    EXPECT_EQ(test::M.lineOut, GetParam().bytes);
    EXPECT_EQ(test::M.closes, 1);
}

// A second emulator fed the caller's bytes must give the same text rows;
// only the local console's prompt differs. It stood on row 20, and the
// closing lines scrolled the window up by one.
TEST_P(Menu, LocalRowsShowWhatTheCallerSees) {
    constexpr int PromptRow = 19;
    RunOnce();
    TakeShot();
    const Shot live = Taken;
    std::memset(TextPage, 0, TextPageBytes);
    Local = {};
    LocalReset();
    LocalWrite(test::M.lineOut);
    TakeShot();
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        if (row == PromptRow) {
            EXPECT_EQ(PageRow(row, RowForm::Whole, live.data()), Padded(Cat({Blanks(4), Prompt})));
            EXPECT_EQ(ShotAttr(live, row, 5), 0x0F);
            continue;
        }
        for (RowForm form : {RowForm::Whole, RowForm::Attributes})
            EXPECT_EQ(PageRow(row, form, live.data()), PageRow(row, form, Taken.data()));
    }
}

INSTANTIATE_TEST_SUITE_P(Screen, Menu, ::testing::ValuesIn(Modes()), test::ByName());

TEST_F(Program, LocalModeDrawsTheMenuWithoutALine) {
    test::M.onBatch = TakeShot;
    test::PushKeys("4\r\r\r");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(test::M.batchRuns, std::vector<std::string>{"C:\\MORVN\\CONFIG.BAT"});
    EXPECT_EQ(test::M.lineOut, "");
    EXPECT_EQ(test::M.closes, 0);

    struct Line {
        int row, col, attr;
        std::string_view text;
    };
    constexpr Line lines[] = {
        {3, 29, 13, "MV-System Command Menu"},
        {5, 33, 9, "2) Edit Menus"},
        {7, 33, 12, "3) Edit Files"},
        {9, 33, 11, "4) Config N1"},
        {17, 1, 14, "Loading Configuration for Node 1"},
        {20, 5, 15, " Choose 2, 3, 4, or Just Press Enter to Return to System? 4"},
    };
    std::vector<std::string> expected(24, Padded(""));
    for (const Line& line : lines) {
        expected[static_cast<size_t>(line.row)] = Padded(Cat({Blanks(line.col - 1), line.text}));
        EXPECT_EQ(ShotAttr(Taken, line.row, line.col), line.attr) << line.text;
    }
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(PageRow(row, RowForm::Whole, Taken.data()), expected[static_cast<size_t>(row)]) << row;
    EXPECT_EQ(PageRow(25, RowForm::Whole, Taken.data()),
              Padded(Cat({" Unknown", Blanks(33), "Local Mode", Blanks(20), " 180 min."})));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(test::PageRow(row), Padded("")) << row;
}

// Both status rows, every cell in colour 27, while a tool runs and after
// the door has handed the line back.
TEST_F(Program, StatusRowsInTheStatusColour) {
    DropFile(DoorSysPath, DoorSys("GR"));
    test::M.onBatch = TakeShot;
    test::PushKeys("3\r\r\r");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Count(test::M.lineOut, "Loading File Editor\r\n"), 1u);
    const std::string title = Cat({" MORVAN v1.00", Blanks(52), " (ANSI)", " ", " (DOS)", " "});
    const std::string during =
        Cat({" Jane Doe", Blanks(32), "2400 Baud", Blanks(21), " 60 min. "});
    const Shot tool = Taken;
    TakeShot();
    const Shot end = Taken;
    struct Row {
        const char* when;
        const Shot& shot;
        int row;
        const std::string& text;
    };
    const Row rows[] = {{"tool", tool, 24, title}, {"tool", tool, 25, during},
                        {"end", end, 24, title},   {"end", end, 25, Returning}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.when);
        EXPECT_EQ(PageRow(r.row, RowForm::Whole, r.shot.data()), r.text) << r.row;
        EXPECT_EQ(PageRow(r.row, RowForm::Attributes, r.shot.data()), std::string(TextCols, 27))
            << r.row;
    }
}

bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= 23; ++row)
        if (test::PageRow(row).find(text) != std::string::npos) return true;
    return false;
}

constexpr std::string_view Menus = "C:\\MORVN\\MENU.BAT", Files = "C:\\MORVN\\FILE.BAT",
                           Config = "C:\\MORVN\\CONFIG.BAT", None = "";

struct Typed {
    std::string_view typed, batch;
    bool redo;
};

// Each line typed at the prompt: a tool and then the menu again, the end of
// the menu, or "Redo from start" (BASIC's answer to a line that is not a
// 16-bit number; a fraction is rounded half to even).
constexpr Typed TypedLines[] = {
    {"2", Menus, false},      {"3", Files, false},       {"4", Config, false},
    {" 3 ", Files, false},    {"+2", Menus, false},      {"003", Files, false},
    {"3.", Files, false},     {"2.5", Menus, false},     {"3.5", Config, false},
    {"4.5", Config, false},   {"1.5", Menus, false},     {"1.50001", Menus, false},
    {"2.4999", Menus, false}, {"", None, false},         {"   ", None, false},
    {"0", None, false},       {"1", None, false},        {"5", None, false},
    {"7", None, false},       {"-2", None, false},       {"4.51", None, false},
    {".5", None, false},      {"32767", None, false},    {"-32768.5", None, false},
    {"x", None, true},        {"2x", None, true},        {"2 3", None, true},
    {"2,3", None, true},      {"1e1", None, true},       {"+", None, true},
    {".", None, true},        {"- 2", None, true},       {"32768", None, true},
    {"32767.5", None, true},  {"-32769", None, true},    {"65538", None, true},
};

class Choice : public Program, public ::testing::WithParamInterface<Typed> {};

TEST_P(Choice, ChoicesAtThePrompt) {
    const Typed& c = GetParam();
    DropFile(DoorSysPath, DoorSys("NG"));
    test::PushKeys(Cat({c.typed, "\r\r\r"}));
    ASSERT_EQ(Run(), 0);
    const bool tool = !c.batch.empty();
    EXPECT_EQ(test::M.batchRuns, tool ? std::vector<std::string>{std::string(c.batch)}
                                      : std::vector<std::string>{});
    EXPECT_EQ(Count(test::M.lineOut, "MV-System Command Menu"), tool ? 2u : 1u);
    EXPECT_EQ(ScreenShows("Redo from start"), c.redo);
}

// The line as typed, spelled out: " 3 " is "TypedSpace3Space".
std::string TypedName(const ::testing::TestParamInfo<Typed>& info) {
    std::string name = "Typed";
    if (info.param.typed.empty()) name += "Nothing";
    for (char c : info.param.typed) {
        switch (c) {
        case ' ': name += "Space"; break;
        case '+': name += "Plus"; break;
        case '-': name += "Minus"; break;
        case '.': name += "Point"; break;
        case ',': name += "Comma"; break;
        default: name += c;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Screen, Choice, ::testing::ValuesIn(TypedLines), TypedName);

// The answer stands on the next line and the prompt on the one after; the
// menu is not drawn again. The closing lines scrolled all up by one.
TEST_F(Program, LettersAskAgainBelowTheFirstPrompt) {
    DropFile(DoorSysPath, DoorSys("GR"));
    test::PushKeys("abc\r\r\r");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(test::PageRow(19), Padded(Cat({Blanks(4), Prompt, "abc"})));
    EXPECT_EQ(test::PageRow(20), Padded("Redo from start"));
    EXPECT_EQ(test::AttrAt(20, 1), 0x0F);
    EXPECT_EQ(test::PageRow(21), Padded(Prompt));
    EXPECT_EQ(Count(test::M.lineOut, "MV-System Command Menu"), 1u);
}

}  // namespace
}  // namespace program

}  // namespace morvan
