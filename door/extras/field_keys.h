// What the fields share of the key reads.
#pragma once

#include <string>

// A waited-for key for the fields that give ESC a meaning of their own:
// the caller's cursor sequences come as the local cursor keys, a lone ESC
// as ESC, and any other sequence not at all (the empty text).
std::string EditKey();
// KeyWait and DoorCursorKey until a key comes.
std::string NextCursorKey();
