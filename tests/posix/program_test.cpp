// The running program's path as the real machine finds it.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace morvan;

TEST(Program, PathNamesThisVeryBinary) {
    std::filesystem::path path = ProgramPath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "posix_tests");
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}
