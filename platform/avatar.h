// AVATAR's commands as bytes: which byte after Ctrl-V is a command and how
// many argument bytes follow it. The local screen's decoder, the display
// file's rule and the UTF-8 line all cut commands by this one table.
#pragma once

#include "platform/ascii.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvan {

// The commands the door itself sends, after Ctrl-V.
inline constexpr uint8_t AvatarAttribute = 0x01;  // Ctrl-A, then the attribute
inline constexpr uint8_t AvatarGoto = 0x08;       // Ctrl-H, then row and column

inline constexpr int8_t AvatarNoCommand = -1;

// Indexed by the byte after Ctrl-V. Ctrl-V Ctrl-Y's one byte is the
// pattern's length; the pattern and its count follow it.
inline constexpr std::array<int8_t, CtrlY + 1> AvatarArgCounts = [] {
    std::array<int8_t, CtrlY + 1> counts{};
    counts.fill(AvatarNoCommand);
    counts[AvatarAttribute] = 1;
    for (size_t code = 0x02; code <= 0x07; ++code) counts[code] = 0;
    counts[AvatarGoto] = 2;
    counts[0x09] = 0;
    counts[0x0A] = counts[0x0B] = 5;  // lines, then the area's corners
    counts[0x0C] = 3;  // attribute, rows, columns
    counts[0x0D] = 4;  // attribute, character, rows, columns
    counts[0x0E] = 0;
    counts[CtrlY] = 1;
    return counts;
}();

constexpr int AvatarArgCount(uint8_t command) {
    return command < AvatarArgCounts.size() ? AvatarArgCounts[command] : AvatarNoCommand;
}

// A bare Ctrl-Y repeats a character: the character and its count.
inline constexpr int AvatarRepeatArgs = 2;

}  // namespace morvan
