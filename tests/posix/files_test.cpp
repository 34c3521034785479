// DOS-style names on the host: drives, either slash, any case, wildcards.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

class Files : public ::testing::Test {
protected:
    TempDir dir;
    std::string oldCwd = std::filesystem::current_path().string();

    void SetUp() override {
        dir.Write("MORVN/menu.bat", "echo menu\n");
        dir.Write("MORVN/File.Bat", "echo file\n");
        dir.Write("node1/door.sys", "COM1:\n");
        dir.Write("Docs/readme", "no extension\n");
        dir.Write("Docs/Guide.TXT", "guide\n");
        dir.Write("exact/Name.txt", "mixed\n");
        dir.Write("exact/NAME.TXT", "upper\n");
        std::filesystem::create_directories(dir.path / "Docs/folder.txt");
        setenv("MORVAN_DRIVE_C", dir.path.c_str(), 1);
        unsetenv("MORVAN_DRIVE_D");
        std::filesystem::current_path(dir.path);
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        unsetenv("MORVAN_DRIVE_C");
        unsetenv("MORVAN_DRIVE_D");
    }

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
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(FileExists(upper), -1) << upper;
    EXPECT_EQ(Read(upper), "COM1:\n");
}

TEST_F(Files, ExistenceWithDosWildcards) {
    struct Case {
        const char* name;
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

TEST_F(Files, ADriveSettingMapsItsLetter) {
    TempDir other;
    other.Write("Data/x.dat", "x");
    setenv("MORVAN_DRIVE_D", other.path.c_str(), 1);
    EXPECT_EQ(FileExists("D:\\DATA\\X.DAT"), -1);
    EXPECT_EQ(FileExists("d:\\data\\x.dat"), -1);
    EXPECT_EQ(FileExists("C:\\DATA\\X.DAT"), 0);
}

}  // namespace
