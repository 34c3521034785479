// The sysop's MORVAN_GRAPHICS against the drop file's own mode.
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

using namespace morvan;

using namespace startup_test;

namespace {

// ENiGMA's DORINFO says 2 (AVATAR) for its ANSI callers.
const std::string Dorinfo = CrLf({"BBS", "SYSOP", "", "COM1", "38400", "0", "ZED", "", "TOWN",
                                  "2", "100", "60"});
const std::string DoorSys = CrLf({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "ZED",
                                  "TOWN", "", "", "", "10", "1", "01/01/27", "3600", "60", "GR"});

TEST(GraphicsSetting, WinsOverTheDropFileInAnyCase) {
    // An empty setting leaves the file's mode alone; those rows give the 2 and 1 that the others
    // must override. The setting works both ways: Plain takes DORINFO's 2 down to 0, AVATAR takes
    // DOOR.SYS's 1 up to 2. In local mode the default is 2, so the 1 in the last row can only come
    // from the setting.
    const struct {
        const char* path;
        std::string bytes;
        const char* setting;
        const char* mode;
        int16_t graphics;
    } cases[] = {
        {"C:\\DORINFO1.DEF", Dorinfo, "", "2", 2},
        {"C:\\DORINFO1.DEF", Dorinfo, "ansi", "1", 1},
        {"C:\\DORINFO1.DEF", Dorinfo, "Plain", "0", 0},
        {"C:\\DOOR.SYS", DoorSys, "AVATAR", "2", 2},
        {"C:\\DOOR.SYS", DoorSys, "", "1", 1},
        {"", "", "ANSI", "1", 1},  // the sysop's own local mode too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.setting);
        ResetDoorAndMachine();
        test::M.commandTail = c.path;
        test::M.files[c.path] = c.bytes;
        test::M.graphicsSetting = c.setting;
        ASSERT_EQ(test::Run([] { ReadDropFile(); }), -1);
        // The mode is kept twice, as text in the drop file's fields and as a number in the
        // caller's record, and the setting must reach both.
        EXPECT_EQ(DropFile.GraphicsMode, c.mode);
        EXPECT_EQ(Caller.Graphics, c.graphics);
    }
}

TEST(GraphicsSetting, AnotherValueIsAFailedStart) {
    // The words must match in full apart from case: a blank at the end is not trimmed, and the
    // mode's digit is no substitute for its name.
    for (const char* setting : {"rip", "ansi ", "1"}) {
        SCOPED_TRACE(setting);
        ResetDoorAndMachine();
        test::M.commandTail = "C:\\DOOR.SYS";
        // The drop file is a good one, so the setting alone ends the start.
        test::M.files["C:\\DOOR.SYS"] = DoorSys;
        test::M.graphicsSetting = setting;
        ASSERT_EQ(test::Run([] { ReadDropFile(); }), 1);
        std::string message = "ERROR: MORVAN_GRAPHICS is \"" + std::string(setting) +
                              "\", not plain, ansi or avatar";
        ASSERT_EQ(test::M.reports.size(), 1u);
        EXPECT_EQ(test::M.reports[0], message);
        // The log gets the message as it is, while the screen row is compared with what NameText
        // makes of it.
        EXPECT_EQ(PageRow(2, RowForm::Trimmed), NameText(message));
    }
}

}  // namespace
