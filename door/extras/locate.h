// Cursor placement on the caller's terminal and the local screen alike.
#pragma once

#include <cstdint>

namespace morvan {

// Moves both cursors to the row and then the column given (1-based: row
// first, unlike DoorBox), as far as the caller's graphics level allows: a
// plain terminal can only move down and right. May end the door.
void DoorLocate(int16_t row, int16_t column);

}  // namespace morvan
