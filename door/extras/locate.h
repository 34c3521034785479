// Cursor placement on the caller's terminal and the local screen alike.
#pragma once

#include <cstdint>

// Moves both cursors to (row, column), 1-based, as far as the caller's
// graphics level allows: a plain terminal can only move down and right.
void DoorLocate(int16_t row, int16_t column);
