// The PC text page that stands for video memory on both machines: 25 rows
// of 80 cells, each the character byte then the attribute byte, and the
// hardware cursor. The emulator and the status line store cells here
// directly; a machine's presenter shows them.
#pragma once

#include <cstdint>
#include <cstring>

namespace morvan {

inline constexpr int TextRows = 25;
inline constexpr int TextCols = 80;
inline constexpr int TextRowBytes = TextCols * 2;
inline constexpr int TextPageBytes = TextRows * TextRowBytes;

extern uint8_t TextPage[TextPageBytes];

// Stores count cells of one character and attribute from cell on.
inline void VideoFillCells(uint8_t* cell, int count, uint8_t code, uint8_t attribute) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight cells to a 16-byte store; the last store may overlap the one
    // before, which is harmless as every cell holds the same pair.
    using EightCells = uint16_t __attribute__((vector_size(16)));
    const uint16_t pair = static_cast<uint16_t>(code | attribute << 8);
    if (count >= 8) {
        const EightCells cells = EightCells{} + pair;
        const int bytes = count * 2;
        for (int at = 0; at < bytes - 16; at += 16) std::memcpy(cell + at, &cells, 16);
        std::memcpy(cell + bytes - 16, &cells, 16);
        return;
    }
    for (int i = 0; i < count; ++i) std::memcpy(cell + 2 * i, &pair, sizeof pair);
#else
    for (int i = 0; i < count; ++i) {
        cell[2 * i] = code;
        cell[2 * i + 1] = attribute;
    }
#endif
}

// Stores count cells of the given characters in one attribute from cell
// on; a plain loop, which -O3 turns into 16-byte stores.
inline void VideoStoreText(uint8_t* cell, const uint8_t* codes, int count, uint8_t attribute) {
    for (int i = 0; i < count; ++i) {
        cell[2 * i] = codes[i];
        cell[2 * i + 1] = attribute;
    }
}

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

}  // namespace morvan
