// Names for parameterised cases: a table row's readable name ("hang-up
// signal") made the identifier GoogleTest wants ("HangUpSignal").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace morvan {

namespace test {

inline std::string CaseName(std::string_view text) {
    std::string name;
    bool wordStart = true;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (c == '\'') continue;  // "caller's" is one word
        if (!letter && !digit) {
            wordStart = true;
            continue;
        }
        name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over a table whose rows have a `name`.
struct ByName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace test

}  // namespace morvan
