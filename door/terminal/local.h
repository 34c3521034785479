// The local terminal emulator: renders the caller's byte stream (plain
// text, ANSI, AVATAR) into the text page, inside its window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct LocalScreen {
    int16_t CursorCol = 1, CursorRow = 1;  // 1-based, absolute
    int16_t WinLeft = 1, WinTop = 1, WinRight = 80, WinBottom = 25;
    int16_t SavedCol = 1, SavedRow = 1;
    std::array<uint8_t, 8> AnsiColourMap{0, 4, 2, 6, 1, 5, 3, 7};
    int16_t Attribute = 7;
    uint16_t VideoSegment = 0xB800;
    int16_t PageOffset = 0, RowBytes = 160, WriteOffset = 0;
    int16_t EscState = 0;    // 0 plain, 1 ESC seen, 2 inside a sequence
    int16_t MusicState = 0;  // 0 none, 1 ESC [ M seen, 2 swallowing
    std::array<int16_t, 11> Params{};
    int16_t ParamValue = 0, ParamCount = 0, ParamDigitSeen = 0;
    int16_t AvatarState = 0;  // 0 none, -1 command byte awaited, n collect n
    int16_t AvatarPending = 0;
    std::string AvatarArgs;
    std::string AvatarPattern;
    int16_t InsertMode = 0;
};

extern LocalScreen Local;

void LocalWrite(std::string_view text);
void LocalPutChar(uint8_t code);
void LocalReset();
void SetLocalWindow(int16_t first, int16_t left, int16_t top, int16_t right,
                    int16_t bottom);
void LocalSyncOffset();
void LocalClearWindow();
void LocalScrollUp();
void ClampToWindow(int16_t& col, int16_t& row);
void LocalSetCursor(int16_t row0, int16_t col0);
