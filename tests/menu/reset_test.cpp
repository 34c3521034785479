// The one reset leaves nothing of an earlier run behind in any module.
#include "tests/menu/program.h"

#include "platform/console.h"
#include "startup/startup.h"

namespace morvan {

namespace program {
namespace {

TEST(Reset, EveryModuleStartsAfresh) {
    ResetDoorAndMachine();
    test::PushKeys("\r\r");  // the prompt, then the final wait
    test::M.files["C:\\DOOR.SYS"] = DoorSys("GR");
    test::M.commandTail = " C:\\DOOR.SYS";
    ASSERT_EQ(test::Run(MorvanMain), 0);
    ConsoleColor(14, 1);
    LocalWrite("\x1b[31");  // in the middle of a sequence
    Local.AvatarPattern = "left over";

    ResetDoorAndMachine();
    EXPECT_TRUE(test::M.keys.empty() && test::M.files.empty() && test::M.lineOut.empty());
    EXPECT_EQ(test::PageRow(25), Blanks(80));
    EXPECT_EQ(DropFile.CallerName, "");
    EXPECT_EQ(DropFile.DropFileKind, DropNone);
    EXPECT_FALSE(DropFileDone);
    EXPECT_EQ(Texts[TextCallerName], "");
    EXPECT_EQ(Settings[SettingStatusLine], 0);
    EXPECT_EQ(State.LocalMode, 1);
    EXPECT_EQ(State.LineMode, -1);
    EXPECT_EQ(Local.Parse, LocalParse::Plain);
    EXPECT_TRUE(Local.AvatarPattern.empty());
    ConsolePrint("x");
    EXPECT_EQ(test::AttrAt(1, 1), 7);
    LocalWrite("m");  // no sequence left open: a plain glyph
    EXPECT_EQ(test::CharAtCell(1, 1), 'm');
}

}  // namespace
}  // namespace program

}  // namespace morvan
