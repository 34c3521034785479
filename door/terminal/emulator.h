// What the emulator's two halves (ANSI and plain text, AVATAR) share
// besides the public routines of local.h.
#pragma once

#include "door/terminal/local.h"
#include "platform/video.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t CtrlN = 0x0E;
inline constexpr uint8_t CtrlV = 0x16;
inline constexpr uint8_t CtrlY = 0x19;
inline constexpr uint8_t Esc = 0x1B;

// Whether the window is known to hold nothing but blanks in one
// attribute, so that clearing it again costs nothing. Known only while the
// emulator alone stores into the page: the public routines that run bytes
// forget it as they start, since anything may have stored into the page
// between two texts.
struct BlankWindow {
    bool known = false;
    uint8_t attribute = 0;
};
inline BlankWindow LocalBlank;

// After glyphs or anything but blanks were stored in the window.
inline void LocalCellsStored() { LocalBlank.known = false; }
// After cells of the window moved inside it or became blanks in attribute:
// a blank window stays blank when the blanks match its own.
inline void LocalBlanksStored(uint8_t attribute) {
    if (attribute != LocalBlank.attribute) LocalBlank.known = false;
}

// Runs bytes through the dispatcher without placing the hardware cursor;
// each state takes as long a run of bytes as it can at once.
void LocalFeed(const uint8_t* bytes, size_t count);
// The dispatcher's plain handling of one byte.
void LocalPlainByte(uint8_t code);
// The AVATAR decoder's states.
void AvatarCommandByte(uint8_t code);
// Collects as many of [bytes, end) as the open command takes; gives where
// it stopped.
const uint8_t* AvatarCollectRun(const uint8_t* bytes, const uint8_t* end);
// Entries from plain text: Ctrl-V and Ctrl-Y.
void AvatarStartCommand();
void AvatarStartRepeat();

// The cell under the cursor in the text page.
inline uint8_t* LocalCursorCell() { return TextPage + Local.WriteOffset; }
// Cells from the cursor to the window's right edge become blanks.
void LocalClearToLineEnd();
// Moves the cursor by rows and columns, stopping at the window's edges:
// never scrolls.
void LocalMoveCursor(int rows, int cols);
// LocalClearWindow for the dispatcher: nothing to store when the window is
// known to be blank in the current attribute already.
void LocalClearWindowAgain();
// The wrap after the last column: next line's left edge, scrolling at
// the window's bottom.
void LocalNextLine();
