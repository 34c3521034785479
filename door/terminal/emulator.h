// What the emulator's two halves (ANSI and plain text, AVATAR) share
// besides the public routines of local.h.
#pragma once

#include "door/terminal/local.h"
#include "platform/video.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvan {

inline constexpr uint8_t CtrlN = 0x0E;
inline constexpr uint8_t CtrlV = 0x16;
inline constexpr uint8_t CtrlY = 0x19;

// What each AVATAR command byte does and how many argument bytes it takes.
enum class AvatarAction : uint8_t {
    Unknown, Collect, BlinkOn, CursorUp, CursorDown, CursorLeft, CursorRight,
    ClearToLineEnd, InsertOn, DeleteChar,
};

inline constexpr int8_t InsertKept = -1;

struct AvatarCommandEntry {
    AvatarAction action = AvatarAction::Unknown;
    int16_t collect = 0;                       // argument bytes it takes
    AvatarStage pending = AvatarStage::None;
    int8_t insert = InsertKept;                // InsertMode afterwards
};

// Indexed by the byte after Ctrl-V; anything past the table is unknown.
// The display-file rule reads the argument counts from it too, so a file's
// commands are cut where the decoder cuts them.
inline constexpr std::array<AvatarCommandEntry, 0x1A> AvatarCommands = [] {
    using A = AvatarAction;
    using P = AvatarStage;
    std::array<AvatarCommandEntry, 0x1A> t{};
    t[0x01] = {A::Collect, 1, P::SetAttribute, 0};
    t[0x02] = {A::BlinkOn, 0, P::None, 0};
    t[0x03] = {A::CursorUp, 0, P::None, 0};
    t[0x04] = {A::CursorDown, 0, P::None, 0};
    t[0x05] = {A::CursorLeft, 0, P::None, 0};
    t[0x06] = {A::CursorRight, 0, P::None, 0};
    t[0x07] = {A::ClearToLineEnd, 0, P::None, 0};
    t[0x08] = {A::Collect, 2, P::Goto, 0};
    t[0x09] = {A::InsertOn, 0, P::None, 1};
    t[0x0A] = {A::Collect, 5, P::ScrollUp, 0};
    t[0x0B] = {A::Collect, 5, P::ScrollDown, 0};
    t[0x0C] = {A::Collect, 3, P::ClearArea, 0};
    t[0x0D] = {A::Collect, 4, P::InitArea, 0};
    t[0x0E] = {A::DeleteChar, 0, P::None, 0};
    t[CtrlY] = {A::Collect, 1, P::PatternLength, InsertKept};
    return t;
}();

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

}  // namespace morvan
