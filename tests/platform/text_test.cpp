// Number parsing and character access shared by both machines.
#include "platform/machine.h"

#include <gtest/gtest.h>

using namespace morvan;

// Tables of inputs and expected results pin down how numbers and single characters are read from
// text, mostly at the edges.
TEST(TextToLong, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A sign counts only right before a digit. Hex wraps to 32 bits, so &HFFFFFFFF is -1, while
    // decimals stop at the limits.
    constexpr Case cases[] = {
        {"180", 180},        {"   45 min", 45},   {"-30", -30},
        {"", 0},             {"GR", 0},          {"12abc", 12},
        {"- 5", 0},          {"+5", 0},          {"&H1F", 31},
        {"&hff", 255},       {"&HFFFFFFFF", -1}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(CharAt, CountsFromOneAndRefusesOutside) {
    EXPECT_EQ(CharAt("A\xFE", 1), 'A');
    // FEh comes back as 254, so no byte can look like the -1 for outside.
    EXPECT_EQ(CharAt("A\xFE", 2), 0xFE);
    EXPECT_EQ(CharAt("A\xFE", 0), -1);
    EXPECT_EQ(CharAt("A\xFE", 3), -1);
}
