// What the emulator's two halves (ANSI and plain text, AVATAR) share
// besides the public routines of local.h.
#pragma once

#include "door/terminal/local.h"
#include "platform/ascii.h"
#include "platform/avatar.h"
#include "platform/video.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvan {

// What each AVATAR command byte does.
enum class AvatarAction : uint8_t {
    Unknown, Collect, BlinkOn, CursorUp, CursorDown, CursorLeft, CursorRight,
    ClearToLineEnd, InsertOn, DeleteChar,
};

inline constexpr int8_t InsertKept = -1;

struct AvatarCommandEntry {
    AvatarAction action = AvatarAction::Unknown;
    AvatarStage pending = AvatarStage::None;
    int8_t insert = InsertKept;  // InsertMode afterwards
    int16_t collect = 0;         // argument bytes it takes: AvatarArgCounts'
};

// Indexed by the byte after Ctrl-V; anything past the table is unknown.
// The argument counts are platform/avatar.h's, which the display-file rule
// and the UTF-8 line cut commands by too.
inline constexpr std::array<AvatarCommandEntry, AvatarArgCounts.size()> AvatarCommands = [] {
    using A = AvatarAction;
    using P = AvatarStage;
    std::array<AvatarCommandEntry, AvatarArgCounts.size()> t{};
    t[0x01] = {A::Collect, P::SetAttribute, 0};
    t[0x02] = {A::BlinkOn, P::None, 0};
    t[0x03] = {A::CursorUp, P::None, 0};
    t[0x04] = {A::CursorDown, P::None, 0};
    t[0x05] = {A::CursorLeft, P::None, 0};
    t[0x06] = {A::CursorRight, P::None, 0};
    t[0x07] = {A::ClearToLineEnd, P::None, 0};
    t[0x08] = {A::Collect, P::Goto, 0};
    t[0x09] = {A::InsertOn, P::None, 1};
    t[0x0A] = {A::Collect, P::ScrollUp, 0};
    t[0x0B] = {A::Collect, P::ScrollDown, 0};
    t[0x0C] = {A::Collect, P::ClearArea, 0};
    t[0x0D] = {A::Collect, P::InitArea, 0};
    t[0x0E] = {A::DeleteChar, P::None, 0};
    t[CtrlY] = {A::Collect, P::PatternLength, InsertKept};
    for (size_t code = 0; code < t.size(); ++code)
        if (t[code].action != A::Unknown) t[code].collect = AvatarArgCounts[code];
    return t;
}();
// A command the decoder knows is one AVATAR has, and the other way round.
static_assert([] {
    for (size_t code = 0; code < AvatarCommands.size(); ++code)
        if ((AvatarCommands[code].action == AvatarAction::Unknown) !=
            (AvatarArgCounts[code] == AvatarNoCommand))
            return false;
    return true;
}());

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
