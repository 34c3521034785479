// Text services that need no machine: character access and number parsing.
#include "platform/machine.h"

#include <limits>

namespace morvan {

int16_t CharAt(std::string_view text, int16_t i) {
    if (i < 1 || static_cast<size_t>(i) > text.size()) return -1;
    return static_cast<uint8_t>(text[static_cast<size_t>(i) - 1]);
}

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

// Digits from pos on, saturating at the 32-bit limits rather than wrapping,
// so an absurd number never turns into a small or negative one.
int32_t Accumulate(std::string_view text, size_t pos, bool negative) {
    int64_t value = 0;
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : std::numeric_limits<int32_t>::max();
    for (; pos < text.size(); ++pos) {
        int d = DigitValue(text[pos], 10);
        if (d < 0) break;
        value = value * 10 + d;
        if (value > limit) value = limit;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

int32_t TextToLong(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == '&') {
        // "&H1F": hexadecimal after the two-character prefix; a 32-bit
        // pattern such as &HFFFFFFFF reads as the signed value it holds.
        int64_t value = 0;
        for (pos += 2; pos < text.size(); ++pos) {
            int d = DigitValue(text[pos], 16);
            if (d < 0) break;
            value = ((value << 4) | d) & 0xFFFFFFFF;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    bool negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    return Accumulate(text, pos, negative);
}

}  // namespace morvan
