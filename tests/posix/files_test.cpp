// DOS-style names on the host: drives, either slash, any case, wildcards.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

using namespace morvan;

namespace {

// Runs FileRead, FileExists and FileReadPart on DOS-style names against real files in a temporary
// directory. Each Files test gets its own tree, with drive C mapped to it through the environment
// and the working directory set to it, so names with and without a drive reach the same files.
// Both settings belong to the whole process, so the teardown undoes them for whichever test runs
// next. The command tail test needs no files and stands outside the fixture.
class Files : public ::testing::Test {
protected:
    TempDir dir;
    // Taken while the fixture is constructed, before SetUp changes directory; TearDown goes back
    // to it before the members, dir among them, are destroyed.
    std::string oldCwd = std::filesystem::current_path().string();

    void SetUp() override {
        dir.Write("MORVN/menu.bat", "echo menu\n");
        dir.Write("MORVN/File.Bat", "echo file\n");
        dir.Write("node1/door.sys", "COM1:\n");
        dir.Write("Docs/readme", "no extension\n");
        dir.Write("Docs/Guide.TXT", "guide\n");
        // These two names differ only in case, so the host's file system must tell case apart;
        // otherwise the second write would replace the first.
        dir.Write("exact/Name.txt", "mixed\n");
        dir.Write("exact/NAME.TXT", "upper\n");
        std::filesystem::create_directories(dir.path / "Docs/folder.txt");
        setenv("MORVAN_DRIVE_C", dir.path.c_str(), 1);
        // A D drive set in the environment of the test run must not reach the cases that expect D
        // to have no directory.
        unsetenv("MORVAN_DRIVE_D");
        std::filesystem::current_path(dir.path);
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        unsetenv("MORVAN_DRIVE_C");
        unsetenv("MORVAN_DRIVE_D");
    }

    // Folds result and content into one string. Since bytes starts as "untouched", a failed read
    // gives "<>" only if FileRead also emptied the buffer; otherwise "<untouched>" would show.
    std::string Read(const std::string& name) {
        std::string bytes = "untouched";
        return FileRead(name, bytes) ? bytes : "<" + bytes + ">";
    }
};

TEST_F(Files, NamesResolveWhateverTheirCaseAndSlashes) {
    struct Case {
        const char* name;
        const char* content;  // "<>" when FileRead fails (bytes left empty)
    } cases[] = {
        {"C:\\MORVN\\MENU.BAT", "echo menu\n"},
        {"c:/morvn/menu.bat", "echo menu\n"},
        {"C:\\MORVN\\FILE.BAT", "echo file\n"},
        {"NODE1\\DOOR.SYS", "COM1:\n"},          // relative to the current directory
        {"node1/door.sys", "COM1:\n"},
        {"C:NODE1\\DOOR.SYS", "COM1:\n"},
        {"C:\\NODE1\\.\\DOOR.SYS", "COM1:\n"},
        {"C:\\NODE1\\DOOR.SYS  ", "COM1:\n"},    // trailing blanks count for nothing
        {"C:\\exact\\Name.txt", "mixed\n"},      // the exact name before any other case
        {"C:\\exact\\NAME.TXT", "upper\n"},
        {"C:\\MORVN\\NONE.BAT", "<>"},
        {"C:\\NOWHERE\\MENU.BAT", "<>"},
        {"D:\\MORVN\\MENU.BAT", "<>"},           // a drive without a directory
        {"C:\\DOCS\\FOLDER.TXT", "<>"},          // a directory is no file
        {"C:\\MORVN\\*.BAT", "<>"},              // a pattern opens nothing
        {"", "<>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.name), c.content) << c.name;
}

TEST_F(Files, AnUpperCasedAbsolutePathIsFound) {
    std::string upper = (dir.path / "node1/door.sys").string();
    // The folders above the temporary tree are upper-cased too, so the lookup has to ignore case
    // from the root down. The lambda takes unsigned char because toupper is undefined for negative
    // values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(FileExists(upper), -1) << upper;
    EXPECT_EQ(Read(upper), "COM1:\n");
}

TEST_F(Files, ExistenceWithDosWildcards) {
    struct Case {
        const char* name;
        // -1 for found, 0 for not; *.BAT matches two files and still gives -1, not a count. Each ?
        // stands for one character: M?NU fits menu, while M?N leaves the u over.
        int16_t exists;
    } cases[] = {
        {"C:\\MORVN\\MENU.BAT", -1},
        {"C:\\MORVN\\*.BAT", -1},
        {"C:\\MORVN\\M?NU.BAT", -1},
        {"C:\\MORVN\\M?N.BAT", 0},
        {"C:\\MORVN\\*.TXT", 0},
        {"C:\\DOCS\\README.*", -1},   // NAME.* takes a name without extension too
        {"C:\\DOCS\\*.*", -1},
        {"C:\\DOCS\\FOLDER.*", 0},    // only a directory of that name
        {"C:\\DOCS\\FOLDER.TXT", 0},
        {"C:\\DOCS", 0},
        {"C:\\D*\\README", 0},        // no wildcards in a folder name
        {"E:\\ANY.TXT", 0},
        {"C:\\NODE1\\DOOR.SYS", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
}

// Reading at or past the end succeeds with no bytes. Of the ten bytes, offset 6 leaves four,
// whatever the larger max asks. At UINT64_MAX, offset plus max would wrap round to 4 and look like
// a place inside the file.
TEST_F(Files, APartOfAFileFromAnOffset) {
    dir.Write("node1/big.dat", "0123456789");
    const struct {
        uint64_t offset;
        size_t max;
        const char* bytes;
    } cases[] = {
        {0, 4, "0123"}, {6, 100, "6789"}, {10, 5, ""}, {1000, 5, ""}, {0, 0, ""},
        {UINT64_MAX, 5, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "untouched";
        ASSERT_TRUE(FileReadPart("C:\\NODE1\\BIG.DAT", c.offset, c.max, bytes)) << c.offset;
        EXPECT_EQ(bytes, c.bytes) << c.offset << " " << c.max;
    }
    // The pattern would match big.dat, so its failure shows that wildcards are refused here, not
    // that nothing fitted.
    for (const char* name : {"C:\\NODE1\\NONE.DAT", "C:\\NODE1\\*.DAT", "C:\\DOCS\\FOLDER.TXT"}) {
        std::string bytes = "untouched";
        EXPECT_FALSE(FileReadPart(name, 0, 4, bytes)) << name;
        EXPECT_EQ(bytes, "") << name;
    }
}

TEST(CommandTail, EndsBeforeTheCrOfADosScript) {
    const struct {
        std::vector<std::string> args;
        const char* tail;
    } cases[] = {
        {{}, ""},
        {{"NODE1/DOOR.SYS"}, " NODE1/DOOR.SYS"},
        {{"NODE1/DOOR.SYS\r"}, " NODE1/DOOR.SYS"},
        {{"NODE1/DOOR.SYS\r\n"}, " NODE1/DOOR.SYS"},
        {{"NODE1/DOOR.SYS", "\r"}, " NODE1/DOOR.SYS "},  // the blank before it stays
        {{"A\rB"}, " A\rB"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("morvan")};
        // The pointers borrow the strings held in cases, which outlive argv.
        for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
        EXPECT_EQ(posix::CommandTailOf(static_cast<int>(argv.size()), argv.data()), c.tail);
    }
}

// A drive is the directory it stands for and nothing above it: DOS has no
// parent of a root. A name without a drive is the host's to resolve.
TEST_F(Files, NoNameClimbsAboveItsDrive) {
    // Lies one level above the directory D stands for, where a single .. too many would land. The
    // driveless row does read it, so the "<>" rows fail because of the drive's limit and not for
    // want of the file. D:\..\DRIVE\SUB\IN.TXT fails although it would end inside the drive: the
    // climb itself is refused.
    dir.Write("secret.txt", "outside\n");
    dir.Write("Drive/Sub/in.txt", "inside\n");
    setenv("MORVAN_DRIVE_D", (dir.path / "Drive").c_str(), 1);
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        {"D:\\SUB\\IN.TXT", "inside\n"},
        {"D:\\SUB\\..\\SUB\\IN.TXT", "inside\n"},
        {"D:\\SUB\\.\\..\\SUB\\IN.TXT", "inside\n"},
        {"D:\\..\\SECRET.TXT", "<>"},
        {"D:..\\SECRET.TXT", "<>"},
        {"D:\\SUB\\..\\..\\SECRET.TXT", "<>"},
        {"D:\\.. \\SECRET.TXT", "<>"},  // the blank counts for nothing
        {"D:\\. \\..\\SECRET.TXT", "<>"},
        {"D:\\SUB \\IN.TXT", "inside\n"},
        {"D:\\..\\DRIVE\\SUB\\IN.TXT", "<>"},
        {"DRIVE\\..\\SECRET.TXT", "outside\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.name), c.content) << c.name;
        // Both calls must agree on each name. The std::string makes this a comparison of text, not
        // of pointers.
        EXPECT_EQ(FileExists(c.name), std::string(c.content) == "<>" ? 0 : -1) << c.name;
    }
}

TEST_F(Files, ADriveSettingMapsItsLetter) {
    TempDir other;
    other.Write("Data/x.dat", "x");
    setenv("MORVAN_DRIVE_D", other.path.c_str(), 1);
    EXPECT_EQ(FileExists("D:\\DATA\\X.DAT"), -1);
    EXPECT_EQ(FileExists("d:\\data\\x.dat"), -1);
    // Data exists only under the other directory, so mapping D must leave C where it was.
    EXPECT_EQ(FileExists("C:\\DATA\\X.DAT"), 0);
}

}  // namespace
