// What the fields and the boxes share: the waited-for key reads, the key
// characters they compare with, and the colour to give back when done.
#pragma once

#include "platform/ascii.h"

#include <cstdint>
#include <string>

namespace morvan {

inline constexpr char EnterChar = static_cast<char>(Cr);
inline constexpr char BackspaceChar = static_cast<char>(Bs);
inline constexpr char DelChar = static_cast<char>(Del);

// A waited-for key for the fields that give ESC a meaning of their own:
// the caller's cursor sequences come as the local cursor keys, a lone ESC
// as ESC, and any other sequence not at all (the empty text). DEL comes
// as BS, here and in NextCursorKey.
std::string EditKey();
// KeyWait and DoorCursorKey until a key comes.
std::string NextCursorKey();

struct DoorColour {
    int16_t foreground, background;
};
// The colour the caller's terminal was last told, as the local screen has it.
DoorColour CurrentColour();
void UseColour(DoorColour colour);  // DoorColor of the pair

}  // namespace morvan
