// UTF-8 to code page 437 and back, on the one table in platform/cp437.cpp.
#include "door/extras/utf8.h"

#include "door/door.h"

#include "platform/cp437.h"

#include <cstdint>

namespace morvan {

namespace {

constexpr char Unknown = '?';

// The character that starts at pos, and pos moved past it; -1 for bytes
// that form no character, pos moved past the part that is one mark.
int32_t NextCharacter(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    if (more == 0 || lead > 0xF4) return -1;
    int32_t c = lead & (0x3F >> more);
    const size_t start = pos;
    for (int i = 0; i < more; ++i) {
        // One mark for the bytes so far; the byte that broke them starts afresh.
        if (pos >= text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80) return -1;
        c = c << 6 | (static_cast<uint8_t>(text[pos++]) & 0x3F);
    }
    constexpr int32_t Least[] = {0, 0x80, 0x800, 0x10000};
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (c < Least[more] || c > 0x10FFFF || surrogate) {
        pos = start;  // no character at all: each byte is a mark of its own
        return -1;
    }
    return c;
}

}  // namespace

std::string Cp437FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const int32_t c = NextCharacter(utf8, pos);
        if (c >= 0 && c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const int code = c < 0 ? -1 : Cp437FromUnicode(static_cast<char32_t>(c));
        out.push_back(code < 0 ? Unknown : static_cast<char>(code));
    }
    return out;
}

std::string Utf8FromCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        const auto code = static_cast<uint8_t>(byte);
        if (code < 0x80) {
            out.push_back(byte);
        } else {
            out += Cp437Utf8(code);
        }
    }
    return out;
}

void DoorPrintUtf8(std::string_view utf8) { DoorPrint(Cp437FromUtf8(utf8)); }

void DoorPrintLineUtf8(std::string_view utf8) { DoorPrintLine(Cp437FromUtf8(utf8)); }

}  // namespace morvan
