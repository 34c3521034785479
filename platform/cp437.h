// Code page 437 and Unicode: the glyph each byte shows on a PC screen, and
// the byte that shows a character. Shared by the door and the real machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvan {

char32_t Cp437Glyph(uint8_t code);         // control codes as their PC glyphs
std::string_view Cp437Utf8(uint8_t code);  // the glyph in UTF-8
// The code that shows a character: ASCII as itself, any other glyph of the
// table (those of the control codes and 7F included) as its code; -1 when
// code page 437 has none.
int Cp437Code(char32_t glyph);
int Cp437FromUnicode(char32_t glyph);  // 128..255, or -1 (upper half only)

}  // namespace morvan
