// The console's own print and line input on the text page.
#include "platform/console.h"
#include "platform/video.h"
#include "tests/machine/test_machine.h"
#include "tests/page_text.h"

#include <gtest/gtest.h>

using namespace morvan;

namespace {

// Each test starts on a reset machine with a cleared page, queues keys or prints, then compares
// rows read back from the text page. Keys are queued before the input call, since that call
// returns only with its answer.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        test::Reset();
        ConsoleColor(7, 0);
        ConsoleCls();
    }
};

using test::PageRow;
using test::RowForm;

// The two backspaces take back "x1", so " 3" is left; with the prompt's own blank, two blanks
// stand before the 3.
TEST_F(Console, LineInputEditsAtTheCursorInTheConsoleColour) {
    ConsoleColor(15, 0);
    ConsoleLocate(20, 5);
    test::PushKeys("x1\b\b 3");
    test::PushExtended(72);  // an extended key is no character
    test::PushKeys("\r");
    EXPECT_EQ(ConsoleLineInput("Go? "), " 3");
    EXPECT_EQ(PageRow(20, RowForm::Trimmed), "    Go?  3");
    EXPECT_EQ(test::AttrAt(20, 5), 0x0F);
    EXPECT_EQ(HardwareCursor.row0, 20);  // the next line, 0-based
    EXPECT_EQ(HardwareCursor.col0, 0);
}

TEST_F(Console, EscapeClearsTheLine) {
    // The literal is split because a hex escape would take the 4 as another digit.
    test::PushKeys("123\x1b" "4\r");
    EXPECT_EQ(ConsoleLineInput("? "), "4");
    EXPECT_EQ(PageRow(1, RowForm::Trimmed), "? 4");
}

TEST_F(Console, HeadlessInputIsAnEmptyLineAtOnce) {
    test::M.consolePresent = false;
    test::PushKeys("5\r");
    EXPECT_EQ(ConsoleLineInput("? "), "");
    // Both keys, the 5 and the return, are still queued.
    EXPECT_EQ(test::M.keys.size(), 2u);
}

TEST_F(Console, PrintScrollsAboveTheStatusRows) {
    test::M.consolePresent = true;
    ScreenWrite("status", 24, 1, 0x1B);
    ConsoleLocate(23, 1);
    // The line break on row 23 moves "last" up to 22.
    ConsolePrint("last\r\nnext");
    EXPECT_EQ(PageRow(22, RowForm::Trimmed), "last");
    EXPECT_EQ(PageRow(23, RowForm::Trimmed), "next");
    EXPECT_EQ(PageRow(24, RowForm::Trimmed), "status");
}

}  // namespace
