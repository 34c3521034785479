// Every input the fuzzer kept or was seeded with, and the hostile cases
// below fuzz_cases/, run through the fuzz target's own checks.
#include "fuzz/terminal_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace morvan;

namespace {

std::vector<std::filesystem::path> Inputs() {
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {MORVAN_FUZZ_CASES, MORVAN_FUZZ_SEEDS})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    return inputs;
}

}  // namespace

TEST(FuzzCases, HoldTheEmulatorsInvariants) {
    const std::vector<std::filesystem::path> inputs = Inputs();
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(fuzzing::Run(bytes.data(), bytes.size()), "") << path.filename();
        EXPECT_EQ(fuzzing::RuleViolation(bytes.data(), bytes.size()), "") << path.filename();
    }
}
