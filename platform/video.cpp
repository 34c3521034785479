// The text page both machines share, and the video BIOS stand-ins that
// work on it.
#include "platform/video.h"

#include "platform/machine.h"

#include <cstring>

namespace morvan {

uint8_t TextPage[TextPageBytes];
VideoCursor HardwareCursor;

namespace {

bool ValidRect(int top, int left, int bottom, int right) {
    return top >= 0 && left >= 0 && bottom < TextRows && right < TextCols &&
           top <= bottom && left <= right;
}

void BlankRow(int row, int left, int right, uint8_t attribute) {
    VideoFillCells(TextPage + row * TextRowBytes + left * 2, right - left + 1, ' ', attribute);
}

void CopyRow(int to, int from, int left, int right) {
    std::memmove(TextPage + to * TextRowBytes + left * 2,
                 TextPage + from * TextRowBytes + left * 2,
                 static_cast<size_t>(right - left + 1) * 2);
}

// Moves count rows from one row to another; full-width rows lie end to
// end, so they move in one piece (scrolling text is the common case).
void CopyRows(int to, int from, int count, int left, int right) {
    if (count <= 0) return;
    if (left == 0 && right == TextCols - 1) {
        std::memmove(TextPage + to * TextRowBytes, TextPage + from * TextRowBytes,
                     static_cast<size_t>(count) * TextRowBytes);
        return;
    }
    if (to < from) {
        for (int r = 0; r < count; ++r) CopyRow(to + r, from + r, left, right);
    } else {
        for (int r = count - 1; r >= 0; --r) CopyRow(to + r, from + r, left, right);
    }
}

}  // namespace

void VideoSetCursor(int16_t row0, int16_t col0) {
    HardwareCursor.row0 = row0;
    HardwareCursor.col0 = col0;
}

void VideoScrollUp(int lines, uint8_t attribute, int top, int left, int bottom,
                   int right) {
    if (!ValidRect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    CopyRows(top, top + lines, height - lines, left, right);
    for (int r = bottom - lines + 1; r <= bottom; ++r) BlankRow(r, left, right, attribute);
}

void VideoScrollDown(int lines, uint8_t attribute, int top, int left,
                     int bottom, int right) {
    if (!ValidRect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    CopyRows(top + lines, top, height - lines, left, right);
    for (int r = top; r < top + lines; ++r) BlankRow(r, left, right, attribute);
}

// There is one page on this machine: every segment names it.
void ScreenSegment(uint16_t) {}

void ScreenWrite(std::string_view text, int16_t row, int16_t col,
                 int16_t attribute) {
    int offset = (row - 1) * TextRowBytes + (col - 1) * 2;
    for (char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        if (offset >= TextPageBytes) break;  // off the page: nothing to store
        if (offset >= 0) {
            TextPage[offset] = ch;
            TextPage[offset + 1] = static_cast<uint8_t>(attribute);
        }
        offset += 2;
    }
}

}  // namespace morvan
