// The door's name on the status line's title row.
#include "door/extras/title.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;

// Both tests set a title, then read it back from Texts[TextTitle] and from the screen. A full row
// is 80 columns: one blank, the name padded or cut to 64, then these 15 characters of labels.
const std::string Labels = "  (AVT)  (DOS) ";  // columns 66 to 80

TEST_F(CallerTest, TheDoorsNameReplacesTheProgramsAndKeepsTheLabels) {
    StartCaller("2");
    SetDoorTitle("WALL v0.1");
    const std::string row = " WALL v0.1" + std::string(55, ' ') + Labels;
    EXPECT_EQ(Texts[TextTitle], row);
    EXPECT_EQ(test::RowText(24), row) << "shown at once";
    EXPECT_TRUE(RowInColour(24, 27));
    EXPECT_EQ(Sent(), "") << "the status line is the sysop's alone";

    SetDoorTitle("W");
    EXPECT_EQ(Texts[TextTitle], " W" + std::string(63, ' ') + Labels) << "a shorter name leaves nothing behind";
    SetDoorTitle(std::string(70, 'x'));
    EXPECT_EQ(Texts[TextTitle], " " + std::string(64, 'x') + Labels) << "a long name stops at the labels";
}

TEST_F(CallerTest, NoTitleRowNothingDrawn) {
    // With the text area reaching down to row 24 no row is left for the title: its entry in Texts
    // still changes, but the screen must not.
    settings[SettingTextBottom] = 24;
    StartCaller("2");
    const std::string before = test::RowText(25);
    SetDoorTitle("WALL");
    EXPECT_EQ(test::RowText(25), before);
    EXPECT_EQ(Texts[TextTitle].substr(0, 6), " WALL ");
}

}  // namespace
