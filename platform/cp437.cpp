// Code page 437 as Unicode: what each byte of the text page looks like on
// a PC screen, control codes included; the one table of the project, which
// the presenter draws with, a UTF-8 caller's line translates with and a
// door's UTF-8 texts are turned into code page 437 with.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace morvan {

namespace {

constexpr std::array<char32_t, 256> Glyphs = {
    // 00-1F: the PC shows glyphs where other machines have controls.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20-7F: ASCII, then the house at 7F.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80-FF: accented letters, box drawing, blocks, Greek and mathematics.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// Each code's glyph in UTF-8: at most three bytes, as every glyph lies
// below U+10000.
struct Utf8Form {
    std::array<char, 3> bytes{};
    uint8_t size = 0;
};

constexpr std::array<Utf8Form, 256> Utf8Forms = [] {
    std::array<Utf8Form, 256> forms{};
    for (size_t code = 0; code < 256; ++code) {
        const char32_t c = Glyphs[code];
        Utf8Form& f = forms[code];
        if (c < 0x80) {
            f = {{static_cast<char>(c)}, 1};
        } else if (c < 0x800) {
            f = {{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))}, 2};
        } else {
            f = {{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))},
                 3};
        }
    }
    return forms;
}();

// Characters that other tables give another code point for: the same
// glyph, typed from a keyboard that has the other one.
constexpr std::pair<char32_t, uint8_t> Aliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2126', 0xEA},  // the ohm sign for Greek omega
    {U'\u2211', 0xE4},  // the summation sign for Greek sigma
    {U'\u2205', 0xED},  // the empty set for Greek phi
    {U'\u2208', 0xEE},  // element-of for Greek epsilon
};

// Every glyph outside ASCII with its code, sorted by character: the
// control-code glyphs, the house at 7F, the upper half, the aliases.
constexpr size_t ReverseSize = 31 + 1 + 128 + std::size(Aliases);
constexpr std::array<std::pair<char32_t, uint8_t>, ReverseSize> Reverse = [] {
    std::array<std::pair<char32_t, uint8_t>, ReverseSize> table{};
    size_t n = 0;
    for (size_t code = 1; code < 256; ++code)
        if (code < 0x20 || code >= 0x7F) table[n++] = {Glyphs[code], static_cast<uint8_t>(code)};
    for (const auto& alias : Aliases) table[n++] = alias;
    std::sort(table.begin(), table.end());
    return table;
}();
static_assert(std::adjacent_find(Reverse.begin(), Reverse.end(), [](auto a, auto b) {
                  return a.first == b.first;
              }) == Reverse.end(),
              "each character has one code");

}  // namespace

char32_t Cp437Glyph(uint8_t code) { return Glyphs[code]; }

std::string_view Cp437Utf8(uint8_t code) {
    const Utf8Form& f = Utf8Forms[code];
    return {f.bytes.data(), f.size};
}

int Cp437Code(char32_t glyph) {
    if (glyph < 0x80) return static_cast<int>(glyph);
    const auto* found = std::lower_bound(Reverse.begin(), Reverse.end(),
                                         std::pair<char32_t, uint8_t>{glyph, 0});
    return found != Reverse.end() && found->first == glyph ? found->second : -1;
}

int Cp437FromUnicode(char32_t glyph) {
    const int code = Cp437Code(glyph);
    return code >= 128 ? code : -1;
}

}  // namespace morvan
