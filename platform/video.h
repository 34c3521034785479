// The PC text page that stands for video memory on both machines: 25 rows
// of 80 cells, each the character byte then the attribute byte, and the
// hardware cursor. The emulator and the status line store cells here
// directly; a machine's presenter shows them.
#pragma once

#include <cstdint>

inline constexpr int TextRows = 25;
inline constexpr int TextCols = 80;
inline constexpr int TextRowBytes = TextCols * 2;
inline constexpr int TextPageBytes = TextRows * TextRowBytes;

extern uint8_t TextPage[TextPageBytes];

struct VideoCursor {
    int16_t row0 = 0;  // 0-based, as the video BIOS takes it
    int16_t col0 = 0;
};
extern VideoCursor HardwareCursor;

// Video BIOS stand-ins (interrupt 10h functions 02, 06 and 07).
void VideoSetCursor(int16_t row0, int16_t col0);
// Scrolls the rectangle (0-based, inclusive) up or down by lines; a line
// count of 0, or one at least its height, blanks it. An inverted or
// off-page rectangle does nothing.
void VideoScrollUp(int lines, uint8_t attribute, int top, int left,
                   int bottom, int right);
void VideoScrollDown(int lines, uint8_t attribute, int top, int left,
                     int bottom, int right);
