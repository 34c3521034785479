// The local screen's model and primitives, the byte dispatcher, plain text
// with its control characters, and the ANSI control sequences.
#include "door/terminal/local.h"

#include "door/door.h"
#include "door/terminal/emulator.h"
#include "platform/video.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace morvan {

LocalScreen Local;

namespace {

constexpr std::array<uint8_t, 8> DefaultColourMap{0, 4, 2, 6, 1, 5, 3, 7};

// ---- Plain text -----------------------------------------------------------

enum class PlainKind : uint8_t {
    Glyph, AvatarCommand, AvatarRepeat, FormFeed, Escape, Return, LineFeed,
    Backspace, Tab,
};

// Every byte not named here is shown as its glyph, BEL and NUL included.
constexpr std::array<PlainKind, 256> PlainKinds = [] {
    std::array<PlainKind, 256> kinds{};
    kinds[CtrlV] = PlainKind::AvatarCommand;
    kinds[CtrlY] = PlainKind::AvatarRepeat;
    kinds[0x0C] = PlainKind::FormFeed;
    kinds[static_cast<uint8_t>(KeyEscape[0])] = PlainKind::Escape;
    kinds[0x0D] = PlainKind::Return;
    kinds[0x0A] = PlainKind::LineFeed;
    kinds[0x08] = PlainKind::Backspace;
    kinds[0x09] = PlainKind::Tab;
    return kinds;
}();

uint8_t CurrentAttribute() { return static_cast<uint8_t>(Local.Attribute); }

// Whether every cell of the window holds this character and attribute.
[[maybe_unused]] bool WindowHolds(uint8_t code, uint8_t attribute) {
    uint8_t row[TextRowBytes];
    const int width = Local.WinRight - Local.WinLeft + 1;
    VideoFillCells(row, width, code, attribute);
    for (int r = Local.WinTop; r <= Local.WinBottom; ++r)
        if (std::memcmp(TextPage + (r - 1) * TextRowBytes + (Local.WinLeft - 1) * 2, row,
                        static_cast<size_t>(width) * 2) != 0)
            return false;
    return true;
}

// Blanks come in below in the current attribute; 0 lines blanks it all.
void ScrollWindowUp(int lines) {
    LocalBlanksStored(CurrentAttribute());
    VideoScrollUp(lines, CurrentAttribute(), Local.WinTop - 1, Local.WinLeft - 1,
                  Local.WinBottom - 1, Local.WinRight - 1);
}

// Steps the cursor past a cell just written.
void AdvanceCursor() {
    if (++Local.CursorCol > Local.WinRight) {
        LocalNextLine();
    } else {
        Local.WriteOffset = static_cast<int16_t>(Local.WriteOffset + 2);
    }
}

void WriteGlyph(uint8_t code) {
    LocalCellsStored();
    uint8_t* cell = LocalCursorCell();
    if (Local.InsertMode) {
        int moved = Local.WinRight - Local.CursorCol;
        if (moved > 0) std::memmove(cell + 2, cell, static_cast<size_t>(moved) * 2);
    }
    cell[0] = code;
    cell[1] = CurrentAttribute();
    AdvanceCursor();
}

// Eight bytes at a time: bit 7 of a byte is set for the first byte below
// a space and perhaps for some after it, never for one before it.
constexpr uint64_t EveryByte = 0x0101010101010101;
uint64_t BelowSpace(uint64_t eight) {
    return (eight - EveryByte * ' ') & ~eight & EveryByte * 0x80;
}

// The first byte of [bytes, end) that plain handling must see: every byte
// it treats apart lies below a space, so runs without one are skipped
// eight bytes at a time.
const uint8_t* NextPlainControl(const uint8_t* bytes, const uint8_t* end) {
    while (end - bytes >= 8) {
        uint64_t eight;
        std::memcpy(&eight, bytes, sizeof eight);
        const uint64_t flags = BelowSpace(eight);
        if (flags == 0) {
            bytes += 8;
            continue;
        }
        bytes += static_cast<unsigned>(std::endian::native == std::endian::little
                                           ? std::countr_zero(flags)
                                           : std::countl_zero(flags)) / 8;
        if (PlainKinds[*bytes] != PlainKind::Glyph) return bytes;
        ++bytes;  // BEL, NUL and the like are glyphs too
    }
    while (bytes < end && PlainKinds[*bytes] == PlainKind::Glyph) ++bytes;
    return bytes;
}

// Eight cells stored at once, their first count new and the rest stored
// back as they were: the short runs between colour changes and cursor
// moves then cost no branch on their length.
struct FewCells {
    uint64_t low, high;  // the bytes of the first and last four cells taken
};

constexpr std::array<FewCells, 9> FewCellMasks = [] {
    std::array<FewCells, 9> masks{};
    for (int count = 0; count <= 8; ++count) {
        const int low = std::min(count, 4), high = count - low;
        masks[static_cast<size_t>(count)] = {low == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * low)) - 1,
                                             high == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * high)) - 1};
    }
    return masks;
}();

// Four codes, each into the low byte of its own cell.
uint64_t SpreadCodes(uint64_t four) {
    four = (four | four << 16) & 0x0000FFFF0000FFFF;
    return (four | four << 8) & 0x00FF00FF00FF00FF;
}

// codes holds eight bytes to read and cell eight cells to store.
void StoreFewCells(uint8_t* cell, const uint8_t* codes, int count, uint8_t attribute) {
    uint64_t glyphs, old[2];
    std::memcpy(&glyphs, codes, sizeof glyphs);
    std::memcpy(old, cell, sizeof old);
    const uint64_t attributes = uint64_t{0x0100010001000100} * attribute;
    const FewCells& mask = FewCellMasks[static_cast<size_t>(count)];
    old[0] = (old[0] & ~mask.low) | ((SpreadCodes(glyphs & 0xFFFFFFFF) | attributes) & mask.low);
    old[1] = (old[1] & ~mask.high) | ((SpreadCodes(glyphs >> 32) | attributes) & mask.high);
    std::memcpy(cell, old, sizeof old);
}

// Stores a run of count cells; a short one eight at a time where the bytes
// and the page allow it.
void StoreRun(const uint8_t* codes, const uint8_t* end, int count, uint8_t attribute) {
    if (std::endian::native == std::endian::little && count <= 8 && end - codes >= 8 &&
        Local.WriteOffset <= TextPageBytes - 16) {
        StoreFewCells(LocalCursorCell(), codes, count, attribute);
    } else {
        VideoStoreText(LocalCursorCell(), codes, count, attribute);
    }
}

// Stores the glyphs at the front of [bytes, end) a line segment at a time;
// gives where they end.
const uint8_t* WriteGlyphRun(const uint8_t* bytes, const uint8_t* end) {
    const uint8_t* const stop = NextPlainControl(bytes, end);
    const uint8_t attribute = CurrentAttribute();
    if (bytes < stop) LocalCellsStored();
    while (bytes < stop) {
        const int room = Local.WinRight - Local.CursorCol + 1;
        const int count = static_cast<int>(std::min<ptrdiff_t>(room, stop - bytes));
        StoreRun(bytes, end, count, attribute);
        bytes += count;
        Local.CursorCol = static_cast<int16_t>(Local.CursorCol + count);
        if (count == room) {
            LocalNextLine();
        } else {
            Local.WriteOffset = static_cast<int16_t>(Local.WriteOffset + 2 * count);
        }
    }
    return bytes;
}

// Counts, up to most, the line feeds in [bytes, end) before the first byte
// that could move the cursor up or change the attribute.
int LineFeedsAhead(const uint8_t* bytes, const uint8_t* end, int most) {
    int found = 0;
    while (found < most && (bytes = NextPlainControl(bytes, end)) < end) {
        switch (PlainKinds[*bytes++]) {
        case PlainKind::LineFeed: ++found; break;
        case PlainKind::Return:
        case PlainKind::Backspace:
        case PlainKind::Tab: break;
        case PlainKind::AvatarCommand:
        case PlainKind::AvatarRepeat:
            if (State.LocalAvatar) return found;
            break;  // glyphs
        default: return found;
        }
    }
    return found;
}

// A line feed on the window's bottom row, with the rest of the text after
// it. In plain text the cursor only moves along its row or down, so every
// line feed ahead will find it on the bottom row again and scroll: the
// window scrolls for all of them at once, and the cursor goes as many rows
// up, into the blank rows they would have brought in. Each of those line
// feeds then moves it down one row instead of moving the whole window.
void BottomLineFeed(const uint8_t* ahead, const uint8_t* end) {
    const int height = Local.WinBottom - Local.WinTop + 1;
    const int lines = 1 + LineFeedsAhead(ahead, end, height - 1);
    ScrollWindowUp(lines);
    Local.CursorRow = static_cast<int16_t>(Local.WinBottom - lines + 1);
    LocalSyncOffset();
}

void LineFeed() {
    if (++Local.CursorRow > Local.WinBottom) {
        Local.CursorRow = Local.WinBottom;
        ScrollWindowUp(1);
    }
    LocalSyncOffset();
}

// Destructive, and never onto the line above.
void Backspace() {
    if (Local.CursorCol <= Local.WinLeft) return;
    --Local.CursorCol;
    LocalSyncOffset();
    LocalBlanksStored(CurrentAttribute());
    uint8_t* cell = LocalCursorCell();
    cell[0] = ' ';
    cell[1] = CurrentAttribute();
}

// Stops at columns 8, 16, ... 80, counted from the screen's edge.
void Tab() {
    Local.CursorCol = std::min<int16_t>(static_cast<int16_t>(Local.CursorCol / 8 * 8 + 8),
                                        Local.WinRight);
    LocalSyncOffset();
}

// ---- ANSI control sequences -------------------------------------------------

int16_t FirstParam() { return Local.Params[0] == 0 ? 1 : Local.Params[0]; }
int16_t SecondParam() { return Local.Params[1] == 0 ? 1 : Local.Params[1]; }

void CursorPosition() {
    Local.CursorRow = std::min<int16_t>(static_cast<int16_t>(FirstParam() + Local.WinTop - 1),
                                        Local.WinBottom);
    Local.CursorCol = std::min<int16_t>(static_cast<int16_t>(SecondParam() + Local.WinLeft - 1),
                                        Local.WinRight);
    LocalSyncOffset();
}

void CursorUp() { LocalMoveCursor(-FirstParam(), 0); }
void CursorDown() { LocalMoveCursor(FirstParam(), 0); }
void CursorRight() { LocalMoveCursor(0, FirstParam()); }
void CursorLeft() { LocalMoveCursor(0, -FirstParam()); }

// Every form of erase display clears the whole window.
void EraseDisplay() { LocalClearWindowAgain(); }
void EraseLine() { LocalClearToLineEnd(); }

void SaveCursor() {
    Local.SavedCol = Local.CursorCol;
    Local.SavedRow = Local.CursorRow;
}

void RestoreCursor() {
    Local.CursorCol = Local.SavedCol;
    Local.CursorRow = Local.SavedRow;
    LocalSyncOffset();
}

// The device status report is accepted and never answered.
void StatusReport() {}

// What a rendition value does to the attribute: it keeps some bits, sets
// some, and for a colour puts an entry of AnsiColourMap into the
// foreground or background bits; one form for all, so no switch.
struct Rendition {
    uint8_t keep = 0xFF;
    uint8_t set = 0;
    uint8_t colour = 0;      // the AnsiColourMap entry
    uint8_t colourBits = 0;  // where it goes: 07 or 70 hex, 0 for none
    uint8_t shift = 0;       // 0 or 4, to get it there
    bool reverse = false;    // the one that swaps instead
};

// Values 48 and above are ignored too.
constexpr std::array<Rendition, 48> Renditions = [] {
    std::array<Rendition, 48> table{};
    table[0] = {.keep = 0x00, .set = 0x07};
    table[1] = {.set = 0x08};
    table[5] = {.set = 0x80};
    table[7] = {.reverse = true};
    for (uint8_t v = 30; v <= 37; ++v)
        table[v] = {.keep = 0xF8, .colour = static_cast<uint8_t>(v - 30), .colourBits = 0x07};
    for (uint8_t v = 40; v <= 47; ++v)
        table[v] = {.keep = 0x8F, .colour = static_cast<uint8_t>(v - 40), .colourBits = 0x70,
                    .shift = 4};
    return table;
}();

uint8_t Rendered(uint8_t attribute, int16_t value) {
    if (value >= 48) return attribute;
    const Rendition& r = Renditions[static_cast<size_t>(value)];
    if (r.reverse)  // the colours swap; bright and blink stay put
        return static_cast<uint8_t>((attribute & 0x88) | (attribute & 0x07) << 4 |
                                    (attribute >> 4 & 0x07));
    return static_cast<uint8_t>((attribute & r.keep) | r.set |
                                (Local.AnsiColourMap[r.colour] << r.shift & r.colourBits));
}

// ESC [ m means ESC [ 0 m.
void SelectRendition() {
    if (Local.ParamCount == 0) {
        Local.Params[0] = 0;
        Local.ParamCount = 1;
    }
    uint8_t attribute = CurrentAttribute();
    for (int i = 0; i < Local.ParamCount; ++i) attribute = Rendered(attribute, Local.Params[static_cast<size_t>(i)]);
    Local.Attribute = attribute;
}

// Digits and the separator are taken before the table is asked.
enum class ControlKind : uint8_t { Other, Music, Final };

const uint8_t* CursorDrawing(const uint8_t* bytes, const uint8_t* end);

// Runs a final's command; gives where the dispatcher goes on.
using FinalRun = const uint8_t* (*)(const uint8_t* bytes, const uint8_t* end);

template <void (*Command)()>
const uint8_t* Finish(const uint8_t* bytes, const uint8_t*) {
    Command();
    return bytes;
}

// Glyphs after a move are a cursor-drawn screen's; a sequence straight
// after one is most often a colour change, as in art.
template <void (*Move)()>
const uint8_t* FinishMove(const uint8_t* bytes, const uint8_t* end) {
    Move();
    if (bytes < end && *bytes != static_cast<uint8_t>(KeyEscape[0])) return CursorDrawing(bytes, end);
    return bytes;
}

struct ControlAction {
    ControlKind kind = ControlKind::Other;
    bool storesParam = false;  // the final byte ends the last parameter
    FinalRun run = nullptr;
};

struct ControlCommand {
    uint8_t final;
    bool storesParam;
    FinalRun run;
};

constexpr ControlCommand ControlCommands[] = {
    {'H', true, FinishMove<CursorPosition>}, {'f', true, FinishMove<CursorPosition>},
    {'A', true, FinishMove<CursorUp>},       {'B', true, FinishMove<CursorDown>},
    {'C', true, FinishMove<CursorRight>},    {'D', true, FinishMove<CursorLeft>},
    {'m', true, Finish<SelectRendition>},
    {'J', false, Finish<EraseDisplay>},      {'K', false, Finish<EraseLine>},
    {'s', false, Finish<SaveCursor>},        {'u', false, Finish<RestoreCursor>},
    {'n', false, Finish<StatusReport>},
};

// Any byte not named ends the sequence and gets plain handling.
constexpr std::array<ControlAction, 256> ControlActions = [] {
    std::array<ControlAction, 256> actions{};
    actions['M'].kind = ControlKind::Music;
    for (const ControlCommand& c : ControlCommands)
        actions[c.final] = {ControlKind::Final, c.storesParam, c.run};
    return actions;
}();

// The parameter being read, held apart from LocalScreen while a sequence
// is read in one loop (kept in registers, not stored at every digit).
struct ParamReading {
    int value;
    bool digitSeen;
};

ParamReading TakeReading() { return {Local.ParamValue, Local.ParamDigitSeen != 0}; }

void KeepReading(const ParamReading& reading) {
    Local.ParamValue = static_cast<int16_t>(reading.value);
    Local.ParamDigitSeen = reading.digitSeen ? 1 : 0;
}

// An empty parameter is not counted; past the tenth nothing is stored and
// the digits of all further parameters run together.
void StoreParam(ParamReading& reading) {
    if (Local.ParamCount >= 10 || !reading.digitSeen) return;
    Local.Params[static_cast<size_t>(Local.ParamCount++)] = static_cast<int16_t>(reading.value);
    reading = {0, false};
}

// Ends the open sequence and shows the byte that ended it.
void AbandonSequence(uint8_t code) {
    Local.Parse = LocalParse::Plain;
    LocalPlainByte(code);
}

// ---- The dispatcher's states ------------------------------------------------

void EscapeByte(uint8_t code) {
    if (code != '[') {
        AbandonSequence(code);  // the ESC itself is dropped
        return;
    }
    Local.Parse = LocalParse::Control;
    Local.ParamValue = 0;
    Local.ParamCount = 0;
    Local.ParamDigitSeen = 0;
    Local.Params.fill(1);
}

// Only ESC [ M F opens music; there is no delete-line.
void MusicLeadInByte(uint8_t code) {
    if (code == 'F') {
        Local.Parse = LocalParse::Music;
        return;
    }
    AbandonSequence(code);
}

// The music is never played, so its text is not kept.
void MusicByte(uint8_t code) {
    if (code == CtrlN) {
        Local.Parse = LocalParse::Plain;
    } else if (code == KeyEscape[0]) {
        AbandonSequence(code);  // and it opens the next sequence
    }
}

// ---- Taking bytes in each state ------------------------------------------------
// Each takes what it can of the bytes at the front of [bytes, end), at least
// one, and gives where it stopped.

const uint8_t* ControlBytes(const uint8_t* bytes, const uint8_t* end);

// ---- Cursor-drawn screens ------------------------------------------------------
// After a move the byte loop read, the glyphs and moves that follow are taken
// in one loop: ESC [ r ; c H and ESC [ n A (B, C, D, f) with parameters of
// one to three digits, and the few glyphs between them. The final is found
// in eight bytes at once, and the move made without a branch on the
// parameters' lengths or on which final it is: their mix costs no
// mispredicted branch. Anything else, renditions among them, is left to the
// byte loop, which is quicker where lengths repeat, as in art.

// Bit 7 of each byte that is not a digit.
uint64_t NotDigits(uint64_t eight) {
    const uint64_t values = eight ^ EveryByte * '0';  // digits become 0..9
    return (((values & EveryByte * 0x7F) + EveryByte * (0x80 - 10)) | values) & EveryByte * 0x80;
}

// Bit 7 of each byte that is not code.
uint64_t NotByte(uint64_t eight, uint8_t code) {
    const uint64_t values = eight ^ EveryByte * code;  // code becomes 0
    return (((values & EveryByte * 0x7F) + EveryByte * 0x7F) | values) & EveryByte * 0x80;
}

// Bytes before the first flagged one, 0 to 8.
int Before(uint64_t flags) { return std::countr_zero(flags | uint64_t{1} << 63) / 8; }

// The value of the count (1 to 3) digits at the front of eight, without a
// branch on the count; 0 for a count of 0, anything for more than 3.
int DigitValue(uint64_t eight, int count) {
    const unsigned digits = static_cast<unsigned>(count) & 3;
    const uint64_t values = eight & 0x0F0F0F & ((uint64_t{1} << (8 * digits)) - 1);
    const uint64_t aligned = values << (8 * (3 - digits));  // the last digit in byte 2
    return static_cast<int>(aligned & 0x0F) * 100 + static_cast<int>(aligned >> 8 & 0x0F) * 10 +
           static_cast<int>(aligned >> 16 & 0x0F);
}

// An absolute position from the window's corner, or a step of the first
// parameter along a row or column.
struct CursorStep {
    bool move = false;  // a final taken here
    bool absolute = false;
    int8_t rows = 0, cols = 0;
};

constexpr std::array<CursorStep, 256> CursorSteps = [] {
    std::array<CursorStep, 256> steps{};
    steps['H'] = steps['f'] = {true, true, 1, 1};
    steps['A'] = {true, false, -1, 0};
    steps['B'] = {true, false, 1, 0};
    steps['C'] = {true, false, 0, 1};
    steps['D'] = {true, false, 0, -1};
    return steps;
}();

// The parameters of a move read at once, as the byte loop would have left
// them in LocalScreen.
struct MoveParams {
    int one = 1, other = 1;
    bool two = false;
};

void KeepMoveParams(const MoveParams& move) {
    Local.Params.fill(1);
    Local.Params[0] = static_cast<int16_t>(move.one);
    Local.Params[1] = static_cast<int16_t>(move.other);
    Local.ParamCount = move.two ? 2 : 1;
    Local.ParamValue = 0;
    Local.ParamDigitSeen = 0;
}

// The cursor and its window while a run of moves is drawn, held apart from
// LocalScreen: the glyphs stored into the page between the moves would
// otherwise make every field be read again.
struct Drawing {
    int row, col;
    int top, left, bottom, right;
    int rowBytes, pageOffset;
    uint8_t attribute;
};

Drawing TakeDrawing() {
    return {Local.CursorRow, Local.CursorCol, Local.WinTop, Local.WinLeft, Local.WinBottom,
            Local.WinRight, Local.RowBytes, Local.PageOffset, CurrentAttribute()};
}

int DrawingOffset(const Drawing& d) {
    return static_cast<int16_t>((d.row - 1) * d.rowBytes + (d.col - 1) * 2 + d.pageOffset);
}

// bytes follows ESC [; makes the move and gives where the sequence ends,
// or nullptr for the byte loop to read it. The parameters go to move.
const uint8_t* CursorMove(const uint8_t* bytes, const uint8_t* end, Drawing& d, MoveParams& move) {
    if (std::endian::native != std::endian::little || end - bytes < 8) return nullptr;
    uint64_t eight;
    std::memcpy(&eight, bytes, sizeof eight);
    const uint64_t notDigits = NotDigits(eight);
    const int at = Before(notDigits & NotByte(eight, ';'));
    const CursorStep step = CursorSteps[static_cast<uint8_t>(eight >> (8 * at & 63))];
    const int first = Before(notDigits);
    const bool two = first < at;
    const int second = at - first - 1;  // digits only, when two: none was ';'
    const uint64_t rest = eight >> (8 * (first + 1) & 63);
    // Not short-circuit, so that the mix of shapes costs no branch.
    const bool secondShaped =
        (static_cast<unsigned>(second - 1) < 3) & (Before(NotDigits(rest)) == second);
    if (!(step.move & (at <= 7) & (static_cast<unsigned>(first - 1) < 3) & ((!two) | secondShaped)))
        return nullptr;
    const int one = DigitValue(eight, first);
    const int other = two ? DigitValue(rest, second) : 1;
    move = {one, other, two};
    // A zero parameter counts as one, as everywhere.
    const int across = std::max(one, 1), down = std::max(other, 1);
    const int row = step.absolute ? d.top - 1 + across : d.row + step.rows * across;
    const int col = step.absolute ? d.left - 1 + down : d.col + step.cols * across;
    d.row = std::clamp(row, d.top, d.bottom);
    d.col = std::clamp(col, d.left, d.right);
    return bytes + at + 1;
}

// The few glyphs between two moves, when all of them lie in the eight bytes
// at the front, fit before the row's end and a sequence follows them: gives
// how many, or -1 to leave them to plain handling.
int GlyphsBeforeSequence(const uint8_t* bytes, const uint8_t* end, const Drawing& d) {
    if (end - bytes < 8 || DrawingOffset(d) > TextPageBytes - 16) return -1;
    uint64_t eight;
    std::memcpy(&eight, bytes, sizeof eight);
    const int count = Before(BelowSpace(eight));
    if (count == 8 || bytes[count] != static_cast<uint8_t>(KeyEscape[0]) || count > d.right - d.col)
        return -1;
    return count;
}

// The glyphs and moves after a move, as cursor-drawn screens send them, in
// one loop; gives where it stopped, at the first bytes it leaves to the
// dispatcher.
const uint8_t* CursorDrawing(const uint8_t* bytes, const uint8_t* end) {
    if (Local.InsertMode) return bytes;
    Drawing d = TakeDrawing();
    MoveParams move;
    bool stored = false, moved = false;
    for (;;) {
        const int count = GlyphsBeforeSequence(bytes, end, d);
        if (count < 0) break;
        StoreFewCells(TextPage + DrawingOffset(d), bytes, count, d.attribute);
        stored |= count > 0;
        d.col += count;
        bytes += count;
        if (end - bytes < 2 || bytes[1] != '[') break;
        const uint8_t* const after = CursorMove(bytes + 2, end, d, move);
        if (!after) break;
        bytes = after;
        moved = true;
    }
    if (stored) LocalCellsStored();
    Local.CursorRow = static_cast<int16_t>(d.row);
    Local.CursorCol = static_cast<int16_t>(d.col);
    LocalSyncOffset();
    if (moved) KeepMoveParams(move);
    return bytes;
}

// Glyphs go a run at a time; a line feed on the bottom row looks ahead.
const uint8_t* PlainBytes(const uint8_t* bytes, const uint8_t* end) {
    if (!Local.InsertMode) {
        bytes = WriteGlyphRun(bytes, end);
        if (bytes == end) return bytes;
    }
    const uint8_t code = *bytes++;
    if (code == static_cast<uint8_t>(KeyEscape[0]) && bytes < end && *bytes == '[') {
        // The sequence that follows is read at once, without a pass
        // through the Escape state.
        Local.AvatarWanted = 0;  // as plain handling of the ESC has it
        EscapeByte(*bytes);
        return ControlBytes(bytes + 1, end);
    }
    if (code == '\n' && Local.CursorRow == Local.WinBottom) {
        BottomLineFeed(bytes, end);
    } else {
        LocalPlainByte(code);
    }
    return bytes;
}

// The whole sequence in one loop, up to the byte that ends or breaks it.
const uint8_t* ControlBytes(const uint8_t* bytes, const uint8_t* end) {
    ParamReading reading = TakeReading();
    while (bytes < end) {
        const uint8_t code = *bytes++;
        if (const unsigned digit = code - static_cast<unsigned>('0'); digit < 10) {
            // A value already at 199 would pass what the sequence can hold.
            if (reading.value >= 199) {
                KeepReading(reading);
                AbandonSequence(code);
                return bytes;
            }
            reading = {reading.value * 10 + static_cast<int>(digit), true};
            continue;
        }
        if (code == ';') {
            StoreParam(reading);
            continue;
        }
        const ControlAction& action = ControlActions[code];
        if (action.kind == ControlKind::Final && action.storesParam) StoreParam(reading);
        KeepReading(reading);
        switch (action.kind) {
        case ControlKind::Music: Local.Parse = LocalParse::MusicLeadIn; return bytes;
        case ControlKind::Final:
            Local.Parse = LocalParse::Plain;
            return action.run(bytes, end);
        case ControlKind::Other: AbandonSequence(code); return bytes;
        }
    }
    KeepReading(reading);
    return bytes;
}

// Up to the byte that ends the music, in one loop.
const uint8_t* MusicBytes(const uint8_t* bytes, const uint8_t* end) {
    while (bytes < end && *bytes != CtrlN && *bytes != KeyEscape[0]) ++bytes;
    if (bytes < end) MusicByte(*bytes++);
    return bytes;
}

const uint8_t* TakeBytes(const uint8_t* bytes, const uint8_t* end) {
    switch (Local.Parse) {
    case LocalParse::Plain: return PlainBytes(bytes, end);
    case LocalParse::Escape: EscapeByte(*bytes); return bytes + 1;
    case LocalParse::Control: return ControlBytes(bytes, end);
    case LocalParse::MusicLeadIn: MusicLeadInByte(*bytes); return bytes + 1;
    case LocalParse::Music: return MusicBytes(bytes, end);
    case LocalParse::AvatarCommand: AvatarCommandByte(*bytes); return bytes + 1;
    case LocalParse::AvatarCollect: return AvatarCollectRun(bytes, end);
    }
    return bytes + 1;
}

}  // namespace

// ---- Shared with the AVATAR decoder --------------------------------------------

void LocalClearToLineEnd() {
    LocalBlanksStored(CurrentAttribute());
    VideoFillCells(LocalCursorCell(), Local.WinRight - Local.CursorCol + 1, ' ', CurrentAttribute());
}

void LocalNextLine() {
    Local.CursorCol = Local.WinLeft;
    LineFeed();
}

void LocalPlainByte(uint8_t code) {
    switch (PlainKinds[code]) {
    case PlainKind::Glyph: WriteGlyph(code); return;
    // Without AVATAR they are glyphs (the bar and the down arrow), as the
    // caller's terminal shows them.
    case PlainKind::AvatarCommand:
        if (State.LocalAvatar) AvatarStartCommand();
        else WriteGlyph(code);
        return;
    case PlainKind::AvatarRepeat:
        if (State.LocalAvatar) AvatarStartRepeat();
        else WriteGlyph(code);
        return;
    case PlainKind::FormFeed:
        Local.Attribute = 3;
        LocalClearWindowAgain();
        return;
    case PlainKind::Escape:
        Local.Parse = LocalParse::Escape;
        Local.AvatarWanted = 0;
        return;
    case PlainKind::Return:
        Local.CursorCol = Local.WinLeft;
        LocalSyncOffset();
        return;
    case PlainKind::LineFeed: LineFeed(); return;
    case PlainKind::Backspace: Backspace(); return;
    case PlainKind::Tab: Tab(); return;
    }
}

void LocalFeed(const uint8_t* bytes, size_t count) {
    const uint8_t* const end = bytes + count;
    while (bytes < end) bytes = TakeBytes(bytes, end);
}

// ---- Public routines -------------------------------------------------------------

void LocalPutChar(uint8_t code) {
    LocalBlank.known = false;
    LocalFeed(&code, 1);
}

void LocalWrite(std::string_view text) {
    LocalBlank.known = false;
    LocalFeed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    LocalSetCursor(static_cast<int16_t>(Local.CursorRow - 1),
                   static_cast<int16_t>(Local.CursorCol - 1));
}

// An open AVATAR command is abandoned with the rest; its fields stay.
void LocalReset() {
    Local.Attribute = 7;
    Local.Parse = LocalParse::Plain;
    Local.AnsiColourMap = DefaultColourMap;
    SetLocalWindow(-1, 1, 1, 80, 23);
}

// A window that does not fit the screen leaves the whole screen, without a
// report; one starting left of column 1 or above row 1 does not fit either.
void SetLocalWindow(int16_t, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    Local.PageOffset = 0;
    Local.RowBytes = TextRowBytes;
    Local.WinLeft = 1;
    Local.WinTop = 1;
    Local.WinRight = TextCols;
    Local.WinBottom = TextRows;
    if (left >= 1 && top >= 1 && right <= TextCols && bottom <= TextRows && left <= right &&
        top <= bottom) {
        Local.WinLeft = left;
        Local.WinTop = top;
        Local.WinRight = right;
        Local.WinBottom = bottom;
    }
    Local.CursorCol = Local.SavedCol = Local.WinLeft;
    Local.CursorRow = Local.SavedRow = Local.WinTop;
    LocalSyncOffset();
    LocalBlank.known = false;
}

void LocalClearWindow() {
    ScrollWindowUp(0);
    Local.CursorCol = Local.WinLeft;
    Local.CursorRow = Local.WinTop;
    LocalSyncOffset();
}

// Outside a text the page may have changed behind the emulator's back, so
// only the dispatcher's clears rely on what it knows.
void LocalClearWindowAgain() {
    const uint8_t attribute = CurrentAttribute();
    if (LocalBlank.known && LocalBlank.attribute == attribute) {
        assert(WindowHolds(' ', attribute));
        Local.CursorCol = Local.WinLeft;
        Local.CursorRow = Local.WinTop;
        LocalSyncOffset();
        return;
    }
    LocalClearWindow();
    LocalBlank = {true, attribute};
}

void LocalScrollUp() { ScrollWindowUp(1); }

void LocalSetCursor(int16_t row0, int16_t col0) { VideoSetCursor(row0, col0); }

void LocalMoveCursor(int rows, int cols) {
    int16_t col = static_cast<int16_t>(Local.CursorCol + cols);
    int16_t row = static_cast<int16_t>(Local.CursorRow + rows);
    ClampToWindow(col, row);
    Local.CursorCol = col;
    Local.CursorRow = row;
    LocalSyncOffset();
}

void LocalScrollArea(int16_t direction, int16_t upper, int16_t left, int16_t lower,
                     int16_t right, int16_t lines, int16_t attribute) {
    if (lines == 0) lines = State.TextWindowBottom;
    const uint8_t fill = static_cast<uint8_t>(attribute);
    LocalBlanksStored(fill);
    if (direction == 0) {
        VideoScrollUp(lines, fill, upper - 1, left - 1, lower - 1, right - 1);
    } else {
        VideoScrollDown(lines, fill, upper - 1, left - 1, lower - 1, right - 1);
    }
}

}  // namespace morvan
