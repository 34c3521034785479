// libFuzzer target: any byte stream through the local emulator, and
// through the display-file rule in parts and whole.
#include "fuzz/terminal_harness.h"

#include <cstdio>
#include <cstdlib>

using namespace morvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = fuzzing::Run(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "local emulator: %s\n", problem.c_str());
        std::abort();
    }
    if (const std::string rule = fuzzing::RuleViolation(data, size); !rule.empty()) {
        std::fprintf(stderr, "display-file rule: %s\n", rule.c_str());
        std::abort();
    }
    return 0;
}
