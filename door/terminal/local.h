// The local terminal emulator: renders the caller's byte stream (plain
// text, ANSI, AVATAR) into the text page, inside its window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

// Where the dispatcher stands between two bytes.
enum class LocalParse : uint8_t {
    Plain,          // text and control characters
    Escape,         // ESC received
    Control,        // ESC [ received: reading parameters
    MusicLeadIn,    // ESC [ M received
    Music,          // swallowing ANSI music up to Ctrl-N
    AvatarCommand,  // Ctrl-V received: the command byte is awaited
    AvatarCollect,  // collecting an AVATAR command's argument bytes
};

// What the argument bytes being collected are for.
enum class AvatarStage : uint8_t {
    None,
    SetAttribute,   // Ctrl-V Ctrl-A
    Goto,           // Ctrl-V Ctrl-H
    ScrollUp,       // Ctrl-V Ctrl-J
    ScrollDown,     // Ctrl-V Ctrl-K
    ClearArea,      // Ctrl-V Ctrl-L
    InitArea,       // Ctrl-V Ctrl-M
    RepeatChar,     // Ctrl-Y
    PatternLength,  // Ctrl-V Ctrl-Y, then its length,
    PatternText,    // its text
    PatternCount,   // and its count
};

struct LocalScreen {
    int16_t CursorCol = 1, CursorRow = 1;  // 1-based, absolute
    int16_t WinLeft = 1, WinTop = 1, WinRight = 80, WinBottom = 25;
    int16_t SavedCol = 1, SavedRow = 1;
    std::array<uint8_t, 8> AnsiColourMap{0, 4, 2, 6, 1, 5, 3, 7};
    int16_t Attribute = 7;  // only the low byte matters
    uint16_t VideoSegment = 0xB800;
    int16_t PageOffset = 0, RowBytes = 160, WriteOffset = 0;
    LocalParse Parse = LocalParse::Plain;
    std::array<int16_t, 11> Params{};
    int16_t ParamValue = 0, ParamCount = 0, ParamDigitSeen = 0;
    int16_t AvatarWanted = 0;  // argument bytes the open command takes
    AvatarStage AvatarPending = AvatarStage::None;
    std::array<uint8_t, 255> AvatarArgs{};  // the argument bytes so far
    int16_t AvatarArgCount = 0;
    std::string AvatarPattern;
    int16_t InsertMode = 0;
};

extern LocalScreen Local;

void LocalWrite(std::string_view text);
void LocalPutChar(uint8_t code);
void LocalReset();
// Every emulator record as at program start (for tests that run many doors).
void LocalResetAll();
void SetLocalWindow(int16_t first, int16_t left, int16_t top, int16_t right,
                    int16_t bottom);
// Inline: every cursor move ends with it.
inline void LocalSyncOffset() {
    Local.WriteOffset = static_cast<int16_t>((Local.CursorRow - 1) * Local.RowBytes +
                                             (Local.CursorCol - 1) * 2 + Local.PageOffset);
}
void LocalClearWindow();
void LocalScrollUp();
// The upper bound first, then the lower.
inline void ClampToWindow(int16_t& col, int16_t& row) {
    if (col > Local.WinRight) col = Local.WinRight;
    if (col < Local.WinLeft) col = Local.WinLeft;
    if (row > Local.WinBottom) row = Local.WinBottom;
    if (row < Local.WinTop) row = Local.WinTop;
}
void LocalSetCursor(int16_t row0, int16_t col0);
// Scrolls the rectangle (1-based, inclusive) up (direction 0) or down (1);
// a line count of 0 means TextWindowBottom lines.
void LocalScrollArea(int16_t direction, int16_t upper, int16_t left,
                     int16_t lower, int16_t right, int16_t lines,
                     int16_t attribute);
// Walks a repeat pattern, as often as the count in AvatarArgs says.
void RepeatPattern(std::string_view pattern);

// Nested repeats inside one pattern may add at most this many bytes to it
// in all; past that a nested repeat gives only what is left of it.
inline constexpr int PatternGrowthLimit = 65536;
// And one repeat pattern, with everything nested in it, hands the
// dispatcher at most this many bytes (255 repeats of 255 fit); the rest of
// it is dropped, so a few bytes from a caller cannot stall the door.
inline constexpr int PatternFeedLimit = 65536;

}  // namespace morvan
