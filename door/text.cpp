// Text helpers shared by start-up, the library and the menu.
#include "door/door.h"
#include "platform/ascii.h"

#include <algorithm>
#include <string>

namespace morvan {

namespace {

// Far beyond any 32-bit value, far below the 64-bit limit.
constexpr int64_t NumberCeiling = 1'000'000'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the fraction's digits round the whole part up, a half to even.
bool RoundsUp(std::string_view fraction, int64_t whole) {
    if (fraction.empty() || fraction[0] < '5') return false;
    if (fraction[0] > '5') return true;
    // Any non-zero digit after a leading 5 puts the fraction above half, so "2.501" becomes 3.
    if (fraction.substr(1).find_first_not_of('0') != fraction.npos) return true;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    return whole % 2 != 0;
}

}  // namespace

std::string NumText(int32_t n) { return std::to_string(n); }

char UpperCase(char c) { return AsciiUpper(c); }

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperCase(c);
    return out;
}

std::string ProperName(std::string_view text) {
    std::string name(text);
    for (char& c : name) c = AsciiLower(c);
    auto upper = [](char& c) { c = UpperCase(c); };
    if (!name.empty()) upper(name[0]);
    // Written as i + 1 < size because size() - 1 would wrap around on an empty name; it also keeps
    // name[i + 1] in range.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (c == '\'' || c == ' ' || c == '-' || c == '.') upper(name[i + 1]);
    }
    return name;
}

// Only leading spaces are skipped, and whatever follows the number is ignored: "12abc" gives 12.
// No digits gives nullopt, not 0.
std::optional<int64_t> RoundedLeadingNumber(std::string_view text) {
    size_t pos = text.find_first_not_of(' ');
    if (pos == text.npos) return std::nullopt;
    bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+') ++pos;
    size_t wholeStart = pos;
    int64_t whole = 0;
    // Capping after each digit keeps the next multiplication by ten from overflowing, however long
    // the digit run.
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        whole = std::min(whole * 10 + (text[pos] - '0'), NumberCeiling);
    bool anyDigit = pos > wholeStart;
    std::string_view fraction;
    if (pos < text.size() && text[pos] == '.') {
        size_t start = ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        fraction = text.substr(start, pos - start);
        anyDigit = anyDigit || !fraction.empty();
    }
    // "5." and ".5" both pass; a lone sign or point does not.
    if (!anyDigit) return std::nullopt;
    // Rounding works on the magnitude before the sign returns, so -3.5 gives -4.
    if (RoundsUp(fraction, whole)) ++whole;
    return negative ? -whole : whole;
}

}  // namespace morvan
