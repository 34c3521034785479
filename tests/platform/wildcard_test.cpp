// The one DOS wildcard matcher both machines use.
#include "platform/machine.h"
#include "tests/machine/test_machine.h"

#include <gtest/gtest.h>

using namespace morvan;

namespace {

TEST(DosWildMatch, Patterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything.txt", true},     {"*.*", "noext", true},
        {"*.BAT", "menu.bat", true},     {"*.BAT", "menu.bak", false},
        {"M?NU.*", "MENU.BAT", true},    {"M?NU", "MNU", false},
        {"*U.B*", "menu.bat", true},     {"A*B*C", "aXbYc", true},
        {"A*B*C", "aXbY", false},        {"", "", true},
        {"", "x", false},                {"X", "", false},
        {"DOOR?.SYS", "door.sys", true}, {"DOOR?.SYS", "door1.sys", true},
        {"DOOR?.SYS", "door12.sys", false},
        {"ABC???", "abc", true},         {"D??R.S??", "dr.s", false},
        {"**", "x", true},               {"README.*", "readme", true},
        {"README.*", "readme.txt", true}, {"READ.*", "readme", false},
        {"*.SYS", "DOOR32.SYS", true},   {"DOOR.SYS", "DOOR32.SYS", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosWildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosWildMatch, WildcardsAreOnlyStarAndQuestionMark) {
    EXPECT_TRUE(HasDosWildcards("C:\\BBS\\*.SYS"));
    EXPECT_TRUE(HasDosWildcards("DOOR?.SYS"));
    EXPECT_FALSE(HasDosWildcards("C:\\BBS\\DOOR[1].SYS"));
}

// The test machine finds names as the host does: wildcards in the last
// part only, the exact spelling before any other case.
TEST(TestMachineFiles, FindNamesAsTheHostDoes) {
    test::Reset();
    test::M.files["C:\\BBS\\DOOR.SYS"] = "upper";
    test::M.files["C:\\BBS\\door.sys"] = "lower";
    const struct {
        const char* name;
        int16_t exists;
    } cases[] = {
        {"C:\\BBS\\DOOR?.SYS", -1}, {"c:\\bbs\\*.sys", -1}, {"C:\\B*\\DOOR.SYS", 0},
        {"C:\\BBS\\DOOR??.SYS", -1}, {"C:\\BBS\\DOR?.SYS", 0}, {"C:\\DOOR.SYS", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
    std::string bytes;
    ASSERT_TRUE(FileRead("C:\\BBS\\door.sys", bytes));
    EXPECT_EQ(bytes, "lower");
    ASSERT_TRUE(FileRead("C:\\BBS\\DOOR.SYS", bytes));
    EXPECT_EQ(bytes, "upper");
    EXPECT_FALSE(FileRead("C:\\BBS\\DOOR?.SYS", bytes));
}

// Part by part, as the host resolves a path: a folder spelled exactly is
// kept even when the file in it matches only in another case.
TEST(TestMachineFiles, EachPartAsSpelledBeforeAnyOtherCase) {
    test::Reset();
    test::M.files["node1/door.sys"] = "fresh";
    test::M.files["NODE1/DOOR.SYS"] = "stale";
    test::M.files["NODE2/door.sys"] = "two";
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"node1/DOOR.SYS", "fresh"}, {"NODE1/door.sys", "stale"}, {"Node1/Door.sys", "stale"},
        {"node2/DOOR.SYS", "two"},   {"node1/door.sys", "fresh"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_TRUE(FileRead(c.name, bytes)) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

}  // namespace
