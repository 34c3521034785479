// The control bytes the door's output and the caller's keys are made of,
// by name, and ASCII's letter case: one source for the door, its
// emulator and the machine.
#pragma once

#include <cstdint>

namespace morvan {

inline constexpr uint8_t Nul = 0x00;
inline constexpr uint8_t Bel = 0x07;
inline constexpr uint8_t Bs = 0x08;
inline constexpr uint8_t Ht = 0x09;
inline constexpr uint8_t Lf = 0x0A;
inline constexpr uint8_t Ff = 0x0C;
inline constexpr uint8_t Cr = 0x0D;
inline constexpr uint8_t CtrlN = 0x0E;  // ends ANSI music
inline constexpr uint8_t CtrlV = 0x16;  // opens an AVATAR command
inline constexpr uint8_t CtrlY = 0x19;  // AVATAR's repeat
inline constexpr uint8_t CtrlZ = 0x1A;  // the end of a DOS text file
inline constexpr uint8_t Esc = 0x1B;
inline constexpr uint8_t Del = 0x7F;

// Only the 26 letters change: every other byte, code page 437's accented
// letters too, stays as it is.
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace morvan
