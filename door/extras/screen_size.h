// The size of the caller's screen, where the terminal can tell it.
#pragma once

#include <cstdint>

namespace morvan {

struct DoorScreen {
    int16_t rows = 24;
    int16_t cols = 80;
    bool reported = false;  // the terminal told it; else the 80x24 guess
};

// For an ANSI or AVATAR caller: moves the cursor far right and down, asks
// for its position (ESC [6n) and puts it back, waiting about two seconds
// at most for the answer; keys the caller types meanwhile stay for
// DoorInkey. 80 columns by 24 rows when nothing answers, and without a
// question for a plain caller or in local mode. May end the door.
DoorScreen DoorScreenSize();

}  // namespace morvan
