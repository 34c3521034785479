// The door's data files in the machine's data directory.
#include "door/extras/data_file.h"
#include "tests/door_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvan;

namespace {

using test::M;

// Data files are written, replaced and read back through the test machine's data directory, which
// SetUp restores before each test; without a directory, reads and writes fail.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDoorAndMachine(); }
};

TEST_F(DataFileTest, WrittenWholeAndReadBack) {
    EXPECT_EQ(DoorDataPath("WALL.DAT"), "C:\\DATA\\WALL.DAT");
    std::string bytes = "old";
    EXPECT_FALSE(DoorDataRead("WALL.DAT", bytes));
    // A failed read empties the caller's string instead of leaving "old" in it.
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(DoorDataWrite("WALL.DAT", "first line\r\n"));
    ASSERT_TRUE(DoorDataWrite("wall.dat", "second\r\n")) << "the same file in any case";
    EXPECT_EQ(M.files.size(), 1u);
    ASSERT_TRUE(DoorDataRead("Wall.Dat", bytes));
    EXPECT_EQ(bytes, "second\r\n");
}

TEST_F(DataFileTest, WithoutADataDirectoryNothingIsWritten) {
    M.dataDirectory.clear();
    std::string bytes;
    EXPECT_EQ(DoorDataPath("WALL.DAT"), "");
    EXPECT_FALSE(DoorDataWrite("WALL.DAT", "new"));
    EXPECT_FALSE(DoorDataRead("WALL.DAT", bytes));
    // The write must fail before it gets as far as replacing a file.
    EXPECT_EQ(M.replaces, 0);
}

}  // namespace
