// The door's own files on the real machine: a file replaced whole, the
// data directory, and bytes read ahead put back on the caller's line.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace morvan;

namespace {

namespace fs = std::filesystem;

// Runs the file calls against a temporary directory that stands in for drive C:, set through the
// environment. SetUp also clears the data directory settings, so that those of the user running
// the tests cannot decide a result, and TearDown removes them all again. Tests change files
// through the door's calls, then check the bytes with Read and the number of entries with Entries.
// The last test needs no directory: it puts a pseudo-terminal in the place of the serial port.
class DoorFiles : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        setenv("MORVAN_DRIVE_C", dir.path.c_str(), 1);
        for (const char* name : {"MORVAN_DATA_DIR", "XDG_DATA_HOME"}) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : {"MORVAN_DRIVE_C", "MORVAN_DATA_DIR", "XDG_DATA_HOME"}) unsetenv(name);
    }

    // The marker keeps a failed read apart from an empty file, which gives "".
    std::string Read(const std::string& name) {
        std::string bytes;
        return FileRead(name, bytes) ? bytes : "<none>";
    }
    // Whatever FileReplace left beside its files.
    size_t Entries() const {
        // Folders count as well as files, at every depth.
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(dir.path); it != fs::end(it); ++it) ++n;
        return n;
    }
};

TEST_F(DoorFiles, AFileIsReplacedWholeInPlace) {
    dir.Write("DATA/Wall.Dat", "old");
    fs::permissions(dir.path / "DATA/Wall.Dat", fs::perms(0640));
    // Neither the folder nor the file is spelled here as on the disk, so the existing file has to
    // be found without regard to case.
    ASSERT_TRUE(FileReplace("C:\\data\\WALL.DAT", "new bytes"));
    EXPECT_EQ(Read("C:\\DATA\\WALL.DAT"), "new bytes");
    EXPECT_TRUE(fs::exists(dir.path / "DATA/Wall.Dat")) << "the file keeps its own spelling";
    EXPECT_EQ(fs::status(dir.path / "DATA/Wall.Dat").permissions(), fs::perms(0640));
    ASSERT_TRUE(FileReplace("C:\\DATA\\NEW.DAT", std::string(200000, 'x')));
    EXPECT_EQ(Read("C:\\DATA\\NEW.DAT").size(), 200000u);
    // The three are the folder DATA, Wall.Dat and NEW.DAT; a forgotten working file would be a
    // fourth.
    EXPECT_EQ(Entries(), 3u) << "nothing left aside";
}

TEST_F(DoorFiles, WhatCannotBeReplacedStaysAsItWas) {
    dir.Write("DATA/KEEP.DAT", "kept");
    fs::create_directories(dir.path / "DATA/FOLDER");
    // In turn: a folder that does not exist, a name that is a folder, a wildcard, and the bare
    // root.
    for (const char* name : {"C:\\NOWHERE\\A.DAT", "C:\\DATA\\FOLDER", "C:\\DATA\\*.DAT", "C:\\"}) {
        EXPECT_FALSE(FileReplace(name, "new")) << name;
    }
    EXPECT_EQ(Read("C:\\DATA\\KEEP.DAT"), "kept");
    EXPECT_EQ(Entries(), 3u);
}

// A door killed while it writes leaves the old file or the new one. The
// child writes a large file and is killed a moment later, wherever it is.
TEST_F(DoorFiles, AWriterKilledMidWayLeavesTheOldFileOrTheNew) {
    const std::string oldBytes(1000, 'o');
    // 32 MiB, so that the write lasts long enough for a kill to land inside it.
    const std::string newBytes(32 << 20, 'n');
    dir.Write("WALL.DAT", oldBytes);
    const std::string name = (dir.path / "WALL.DAT").string();
    for (int delayUs : {0, 2000, 10000}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileReplace(name, newBytes);
            // Leaves without running destructors or the rest of the tests in the child, whose copy
            // of the fixture names the same directory.
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs));
        kill(child, SIGKILL);
        // The child must be gone before the file is read, or it could still change it.
        waitpid(child, nullptr, 0);
        const std::string now = Read(name);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "a file of " << now.size() << " bytes";
        // Puts the old bytes back for the next delay, and shows that a killed writer's remains do
        // not block a later replace.
        ASSERT_TRUE(FileReplace(name, oldBytes));
    }
}

TEST_F(DoorFiles, TheDataDirectoryIsTheSettingElseTheUsersDataDirectory) {
    // The user's data directory is shared by programs, so the expected path ends in this program's
    // own name.
    const std::string program = fs::path(ProgramPath()).filename().string();
    const std::string absolute = (dir.path / "set/here").string();
    const std::string xdg = (dir.path / "xdg").string();
    struct Case {
        const char* name;
        std::string dataDir, xdg;  // empty: unset
        fs::path expected;
    };
    const Case cases[] = {
        {"the setting", absolute, xdg, absolute},
        {"a relative setting is on drive C:", "doors/wall", xdg, dir.path / "doors/wall"},
        {"the user's data directory", "", xdg, dir.path / "xdg" / program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dataDir.empty()) unsetenv("MORVAN_DATA_DIR");
        else setenv("MORVAN_DATA_DIR", c.dataDir.c_str(), 1);
        setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
        // The result ends in a slash, so a file name can be appended directly.
        EXPECT_EQ(DataDirectory(), c.expected.string() + "/");
        EXPECT_TRUE(fs::is_directory(c.expected)) << "made when missing";
    }
}

TEST_F(DoorFiles, ADataDirectoryThatCannotBeMadeIsNone) {
    dir.Write("file", "");
    // The parent is an ordinary file, so no directory can be made below it, even by root.
    setenv("MORVAN_DATA_DIR", (dir.path / "file/data").c_str(), 1);
    EXPECT_EQ(DataDirectory(), "");
}

// Bytes read ahead and put back come first, before those not yet read.
TEST(LineUnread, BytesPutBackAreReadFirst) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The port is pointed at the terminal's slave side before ComOpen; the test plays the caller
    // on the master side.
    setenv("MORVAN_COM1", name, 1);
    int16_t word = 0;
    ComOpen(1, word, 8, 0, 0, 0, 0);
    ASSERT_EQ(write(master, "abcd", 4), 4);
    std::string got;
    // Stops after two bytes, so "cd" is still unread when bytes are put back. The 400 rounds bound
    // the wait if nothing arrives.
    for (int i = 0; i < 400 && got.size() < 2; ++i) {
        if (ComReady() != 0) got.push_back(static_cast<char>(ComRead()));
        else TickWait(1);
    }
    ASSERT_EQ(got, "ab");
    // The x differs from the a that was read, so the result shows that the given bytes come back
    // and not a replay of the old ones.
    ComUnread("xb");
    got.clear();
    for (int i = 0; i < 400 && got.size() < 4; ++i) {
        if (ComReady() != 0) got.push_back(static_cast<char>(ComRead()));
        else TickWait(1);
    }
    EXPECT_EQ(got, "xbcd");
    ComClose();
    close(master);
    close(slave);
    unsetenv("MORVAN_COM1");
}

}  // namespace
