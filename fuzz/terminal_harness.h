// Runs one fuzz input through the local emulator and checks what must hold
// after every text: the cursor inside the window and its cell offset
// current, the hardware cursor on it, and no cell outside the window
// changed (rows 24 and 25 among them).
#pragma once

#include "door/door.h"
#include "door/terminal/display_file.h"
#include "door/terminal/local.h"
#include "platform/video.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

namespace fuzzing {

// The windows an input may choose by its first byte.
struct Window {
    int16_t left, top, right, bottom;
};
inline constexpr Window Windows[] = {
    {1, 1, 80, 23},   // what LocalReset sets
    {10, 5, 20, 8},   // a small one inside the screen
    {0, 0, 0, 0},     // refused: the whole screen
    {40, 12, 40, 12}, // a single cell
};

inline uint8_t Marker(int offset) { return static_cast<uint8_t>(offset * 7 + 3); }

// The page as the input found it.
inline uint8_t MarkedPage[TextPageBytes];

inline bool SameAsMarked(int from, int to) {
    return to <= from || std::memcmp(TextPage + from, MarkedPage + from, static_cast<size_t>(to - from)) == 0;
}

// Rows above and below the window, then each window row's two sides.
inline bool OutsideUnchanged() {
    const int top = (Local.WinTop - 1) * TextRowBytes, bottom = Local.WinBottom * TextRowBytes;
    if (!SameAsMarked(0, top) || !SameAsMarked(bottom, TextPageBytes)) return false;
    for (int row = top; row < bottom; row += TextRowBytes)
        if (!SameAsMarked(row, row + (Local.WinLeft - 1) * 2) ||
            !SameAsMarked(row + Local.WinRight * 2, row + TextRowBytes))
            return false;
    return true;
}

// The first violation, or empty.
inline std::string Violation() {
    if (Local.CursorCol < Local.WinLeft || Local.CursorCol > Local.WinRight ||
        Local.CursorRow < Local.WinTop || Local.CursorRow > Local.WinBottom)
        return "cursor " + std::to_string(Local.CursorRow) + "," + std::to_string(Local.CursorCol) +
               " outside the window";
    if (Local.WriteOffset != (Local.CursorRow - 1) * 160 + (Local.CursorCol - 1) * 2)
        return "write offset " + std::to_string(Local.WriteOffset) + " not the cursor's";
    if (HardwareCursor.row0 != Local.CursorRow - 1 || HardwareCursor.col0 != Local.CursorCol - 1)
        return "hardware cursor not placed";
    if (Local.Attribute < 0 || Local.Attribute > 255) return "attribute out of a byte";
    if (!OutsideUnchanged()) return "a cell outside the window changed";
    return {};
}

// Byte 0: AVATAR decoding (bit 0) and the window (bits 1-2); byte 1 seeds
// where the rest is cut into texts.
inline std::string Run(const uint8_t* data, size_t size) {
    if (size < 2) return {};
    for (int offset = 0; offset < TextPageBytes; ++offset) MarkedPage[offset] = Marker(offset);
    std::memcpy(TextPage, MarkedPage, TextPageBytes);
    Local = {};
    State = {};
    State.LocalAvatar = data[0] & 1;
    LocalReset();
    const Window& w = Windows[(data[0] >> 1) & 3];
    if (w.left != 1 || w.bottom != 23) SetLocalWindow(-1, w.left, w.top, w.right, w.bottom);
    uint32_t cut = data[1];
    const auto* text = reinterpret_cast<const char*>(data + 2);
    size_t left = size - 2;
    LocalWrite({});
    while (left > 0) {
        cut = cut * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(left, 1 + (cut >> 16) % 64);
        LocalWrite(std::string_view(text, length));
        if (std::string problem = Violation(); !problem.empty()) return problem;
        text += length;
        left -= length;
    }
    return Violation();
}

// The display-file rule on the same input, read in the parts byte 1 cuts
// it into, against the whole read at once: the bytes it sends and the
// lines it gives must not depend on where the reads end.
inline std::string RuleViolation(const uint8_t* data, size_t size) {
    if (size < 2) return {};
    const bool avatar = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string_view> parts;
    uint32_t cut = data[1];
    for (size_t at = 0; at < text.size();) {
        cut = cut * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(text.size() - at, 1 + (cut >> 16) % 64);
        parts.push_back(text.substr(at, length));
        at += length;
    }
    DisplayFile file;
    file.avatar = avatar;
    std::string sent;
    for (std::string_view part : parts) DisplayFileSend(file, part, sent);
    if (sent != DisplayFileBytes(text, avatar)) return "the rule sent otherwise in parts";

    DisplayFile whole, inParts;
    whole.avatar = inParts.avatar = avatar;
    std::vector<std::string> lines, partLines;
    size_t pos = 0;
    std::string_view line;
    while (DisplayFileLine(whole, text, pos, line)) lines.emplace_back(line);
    std::string open;
    bool begun = false;
    for (std::string_view part : parts) {
        size_t at = 0;
        for (DisplayLineEnd end = DisplayLineEnd::Line; end == DisplayLineEnd::Line;) {
            std::string_view piece;
            end = DisplayFileLinePart(inParts, part, at, piece);
            open += piece;
            begun = begun || end == DisplayLineEnd::Line || !piece.empty();
            if (end == DisplayLineEnd::Part) break;
            if (begun) partLines.push_back(open);
            open.clear();
            begun = false;
        }
    }
    if (begun) partLines.push_back(open);
    if (partLines != lines) return "the rule cut other lines in parts";
    return {};
}

}  // namespace fuzzing

}  // namespace morvan
