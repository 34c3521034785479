// Framed boxes with a drop shadow, and the light-bar menu drawn in one.
#pragma once

#include "door/extras/fields.h"

#include <cstdint>
#include <string_view>

// A filled, framed box from (top, left) to (bottom, right) in the current
// colour. Style 2 double horizontal, 3 double vertical, 4 double line, any
// other single line; a shadow unless it is 0. Nothing in plain mode.
void DoorBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
             int16_t shadow);
// The items[1..count] in a box centred on the screen from the top row,
// each with its hot letter (its first character) in the hot colour. The
// caller picks with the cursor keys, the keypad digits, a hot letter or
// Enter; chosen is the item's number (0 when there are no items).
void LightBarMenu(std::string_view title, const DoorTextTable& items, int16_t count,
                  int16_t& chosen, int16_t normal, int16_t hot, int16_t background, int16_t top,
                  int16_t style, int16_t shadow);
