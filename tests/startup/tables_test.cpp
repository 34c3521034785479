// The door texts and settings built from the drop file, and the title.
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

using namespace morvan;

using namespace startup_test;

namespace {

// The braces zero the settings, so one that BuildDoorTables left alone would compare as 0 and not
// as an indeterminate value.
struct Tables {
    DoorTexts texts;
    DoorSettings settings{};
};

// Works from the global DropFile, so a read must come first. Building also rewrites
// DropFile.CallerName in capitalised form.
Tables Build() {
    Tables t;
    BuildDoorTables(t.texts, t.settings);
    return t;
}

// The multitasker is set after the reset and before the read. With no command tail there is no
// drop file to read, which gives the local mode values.
Tables LocalTables(int16_t multitasker = 0) {
    ResetDoorAndMachine();
    test::M.multitasker = multitasker;
    ReadDropFile();
    return Build();
}

TEST(DoorTables, LocalModeCallerAndLine) {
    Tables t = LocalTables();
    EXPECT_EQ(t.texts[TextCallerName], "Unknown");
    EXPECT_EQ(t.texts[TextCallerLocation], "Nowhere");
    EXPECT_EQ(t.texts[TextBaud], "0 BAUD,N,8,1");
    EXPECT_EQ(t.texts[TextPort], "0");
    EXPECT_EQ(t.texts[TextGraphicsMode], "2");
    EXPECT_EQ(t.texts[TextMinutesLeft], "180");
    // The last 15 of the title's 80 characters: seven for the graphics label, then eight for the
    // multitasker with its blanks.
    EXPECT_EQ(t.texts[TextTitle].substr(65, 15), "  (AVT)  (DOS) ");
}

TEST(DoorTables, CallerNameIsCapitalisedInGreetingAndNameText) {
    // Twelve lines are the fewest DORINFO allows. All but the two name lines are empty, which the
    // reader accepts.
    std::vector<std::string> lines(12, "");
    lines[6] = "JOHN";
    lines[7] = "O'BRIEN";
    ASSERT_EQ(ReadAs("C:\\DORINFO1.DEF", "C:\\DORINFO1.DEF", CrLf(lines)), -1);
    Tables t = Build();
    EXPECT_EQ(t.texts[TextCallerName], "John O'Brien");
    EXPECT_EQ(t.texts[TextChatGreeting], "\r\nHello John O'Brien, this is the Sysop.\r\n");
    EXPECT_EQ(DropFile.CallerName, "John O'Brien");
    EXPECT_EQ(t.texts[TextCallerLocation], "");  // no reader sets the location
}

TEST(DoorTables, FixedTextsWithControlCharacters) {
    Tables t = LocalTables();
    const struct {
        int index;
        std::string text;
    } cases[] = {
        {1, "\f\r\n\r\nSysop Chat Mode Entered..."},
        {2, "\xFE ESC to End Chat Mode\r\n"},
        {4, ""},
        {5, ""},
        {9, "ERROR: "},
        {10, "\fPress S to Stop or P to Pause\r\n"},
        {17, "  Returning to BBS..."},
        {18, "Exceeded  "},
        {19, "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n"},
        {20, "More Y/N ? "},
        {23, std::string(12, '\b')},
        {25, " Paused   "},
        {27, "Sysop DOS Shell Function:\r\n\r\nType EXIT to return to door"},
        {29, "\r\n**** Warning: Less than 2 minutes remaining this call.\r\n"},
        {36, "Local Mode"},
        {37, " min. "},
    };
    for (const auto& c : cases) EXPECT_EQ(t.texts[static_cast<size_t>(c.index)], c.text) << "text " << c.index;
    EXPECT_EQ(t.texts[TextMore].size(), 11u);
    // The cast matters where char is signed: there 0xFE would compare as -2.
    EXPECT_EQ(static_cast<uint8_t>(t.texts[TextChatHint][0]), 254);
}

TEST(DoorTables, Settings) {
    Tables t = LocalTables();
    // Values go by position, so a field added to or moved within DoorSettings needs the same
    // change here.
    const DoorSettings expected{0,  55, 15, 120, 18, 72, 23, 1, 27, 1, 0,
                                5, 1,  120, 1, 0,  0,  1, 42, 1, 1};
    EXPECT_EQ(t.settings, expected);
}

// A mode of one character gets a label: 0 is ASCII, 1 is ANSI, and the others tried, even "A",
// give AVT. An empty or longer mode gives seven blanks, so the width stays the same.
TEST(StatusTitle, EightyCharactersWithTheGraphicsLabel) {
    const struct {
        const char* mode;
        const char* label;
    } cases[] = {
        {"0", "(ASCII)"}, {"1", " (ANSI)"}, {"2", "  (AVT)"}, {"3", "  (AVT)"},
        {"A", "  (AVT)"}, {"\xFE", "  (AVT)"}, {"", "       "}, {"10", "       "},
        {"1 ", "       "}, {"0 ", "       "}, {"-1", "       "},
    };
    for (const auto& c : cases) {
        std::string title = StatusTitle(c.mode, 0);
        // Checked first because substr(65) throws on a title shorter than that.
        ASSERT_EQ(title.size(), 80u) << c.mode;
        EXPECT_EQ(title.substr(0, 65), " MORVAN v1.00" + std::string(52, ' '));
        EXPECT_EQ(title.substr(65), c.label + std::string("  (DOS) ")) << c.mode;
    }
}

// Kinds 1 to 5 have their own label. 0 and the values outside the range, 6 and -1, show DOS.
TEST(StatusTitle, MultitaskerLabelFromTheDetectedHost) {
    const struct {
        int16_t kind;
        const char* label;
    } cases[] = {
        {0, " (DOS)"}, {1, " (WIN)"}, {2, "  (DV)"}, {3, "(DDOS)"},
        {4, " (PCM)"}, {5, "(OS/2)"}, {6, " (DOS)"}, {-1, " (DOS)"},
    };
    for (const auto& c : cases) {
        std::string title = LocalTables(c.kind).texts[TextTitle];
        ASSERT_EQ(title.size(), 80u);
        // The multitasker part starts at 65 + 7 = 72: a blank, six characters aligned right, and a
        // blank.
        EXPECT_EQ(title.substr(72), std::string(" ") + c.label + " ") << c.kind;
    }
}

}  // namespace
