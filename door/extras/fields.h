// Keyboard entry: waiting key reads, the caller's cursor keys, a masked
// field, a line field, a choice bar and a multi-line text entry. Every
// field waits through KeyWait, so the inactivity limit, the sysop's keys
// and the carrier watch work while it is open. In the fields a caller's
// DEL rubs out as BS does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

// A table of texts indexed from 1, as the door's tables are; entry 0 unused.
using DoorTextTable = std::vector<std::string>;

// Waits for a key (KeyWait) and gives it; may end the door.
std::string DoorGetKey();
// One key without waiting, except to finish an escape sequence: the
// caller's ANSI cursor keys come back as the local cursor-key texts; any
// other two-byte key, a lone ESC and an unknown sequence as the empty text.
// A terminal's other keys (ESC "[3~", ESC "OP") are read whole. May end
// the door.
std::string DoorCursorKey();

// Shows the mask and fills its entry positions ("9" takes a digit, "x" any
// printable character) until Enter finds every one filled; result is the
// mask with the entries in place of its "9"s and "x"s. May end the door.
void DoorMaskedInput(std::string_view mask, std::string& result);
// Shows the prompt and a bar of `maximum` blanks in the colours, reads a
// line into result and puts the colour back. A negative maximum asks for
// capitals and is made positive, the caller's variable too. Colours are
// PC colours. May end the door.
void DoorLineInput(std::string_view prompt, std::string& result, int16_t foreground,
                   int16_t background, int16_t& maximum);
// The items (";" between them, at most 10 shown) side by side from the
// cursor; the caller moves a highlight and picks with Enter. choice is the
// item's number, 0 when there is none to pick. first is the item lit
// first. May end the door.
void DoorBarChoice(std::string_view items, int16_t first, int16_t& choice);
// Reads up to `count` lines into lines[1..count], each from the column,
// wrapping words at the width. ESC ends the entry when escFlag is 0. May
// end the door.
void DoorTextEntry(DoorTextTable& lines, int16_t count, int16_t column, int16_t width,
                   int16_t escFlag);

// 1 when the mask's character at position p (from 1) is "9" or "x", or p
// lies past the mask's end.
int16_t MaskEditable(std::string_view mask, int16_t p);
// Cuts the text at each separator into parts[1..count]; an empty text has
// no parts, and an empty separator leaves the text whole.
void SplitText(std::string_view text, DoorTextTable& parts, int16_t& count,
               std::string_view separator);
void CursorLeft(int16_t count);   // both cursors count columns left (ESC [nD)
void CursorRight(int16_t count);  // and right (ESC [nC)

}  // namespace morvan
