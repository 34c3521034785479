// Framed boxes with a drop shadow, and the light-bar menu drawn in one.
#pragma once

#include "door/extras/fields.h"

#include <cstdint>
#include <string_view>

namespace morvan {

// The frames of DoorBox and LightBarMenu (any other style is single).
inline constexpr int16_t BoxSingle = 1;
inline constexpr int16_t BoxDoubleHorizontal = 2;  // double top and bottom
inline constexpr int16_t BoxDoubleVertical = 3;    // double sides
inline constexpr int16_t BoxDouble = 4;
inline constexpr int16_t BoxNoShadow = 0;  // any other shadow draws one
inline constexpr int16_t BoxShadow = 1;

// A filled, framed box from column left, row top to column right, row
// bottom (1-based, inclusive) in the current colour, in a Box... style,
// with a drop shadow unless shadow is BoxNoShadow. Nothing in plain mode.
// May end the door.
void DoorBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
             int16_t shadow);
// The items[1..count] in a box centred on the screen from the top row,
// each with its hot letter (its first character) in the hot colour. The
// caller picks with the cursor keys, the keypad digits, a hot letter or
// Enter; chosen is the item's number (0 when there are no items). Colours
// are PC colours; top is the box's first row. May end the door.
void LightBarMenu(std::string_view title, const DoorTextTable& items, int16_t count,
                  int16_t& chosen, int16_t normal, int16_t hot, int16_t background, int16_t top,
                  int16_t style, int16_t shadow);

}  // namespace morvan
