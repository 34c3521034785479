// The local screen's model and primitives, the byte dispatcher, plain text
// with its control characters, and the ANSI control sequences.
#include "door/terminal/local.h"

#include "door/door.h"
#include "door/terminal/emulator.h"
#include "platform/video.h"

#include <algorithm>
#include <cstring>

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
    kinds[Esc] = PlainKind::Escape;
    kinds[0x0D] = PlainKind::Return;
    kinds[0x0A] = PlainKind::LineFeed;
    kinds[0x08] = PlainKind::Backspace;
    kinds[0x09] = PlainKind::Tab;
    return kinds;
}();

uint8_t CurrentAttribute() { return static_cast<uint8_t>(Local.Attribute); }

// Steps the cursor past a cell just written.
void AdvanceCursor() {
    if (++Local.CursorCol > Local.WinRight) {
        LocalNextLine();
    } else {
        Local.WriteOffset = static_cast<int16_t>(Local.WriteOffset + 2);
    }
}

void WriteGlyph(uint8_t code) {
    uint8_t* cell = LocalCursorCell();
    if (Local.InsertMode) {
        int moved = Local.WinRight - Local.CursorCol;
        if (moved > 0) std::memmove(cell + 2, cell, static_cast<size_t>(moved) * 2);
    }
    cell[0] = code;
    cell[1] = CurrentAttribute();
    AdvanceCursor();
}

// Stores the glyphs at the front of [bytes, end) a line segment at a time,
// up to the first byte that plain handling must see; gives where it stopped.
const uint8_t* WriteGlyphRun(const uint8_t* bytes, const uint8_t* end) {
    const uint8_t attribute = CurrentAttribute();
    while (bytes < end) {
        uint8_t* cell = LocalCursorCell();
        const ptrdiff_t room = Local.WinRight - Local.CursorCol + 1;
        const ptrdiff_t count = std::min(room, end - bytes);
        ptrdiff_t i = 0;
        for (; i < count; ++i) {
            const uint8_t code = bytes[i];
            if (PlainKinds[code] != PlainKind::Glyph) break;
            cell[2 * i] = code;
            cell[2 * i + 1] = attribute;
        }
        bytes += i;
        Local.CursorCol = static_cast<int16_t>(Local.CursorCol + i);
        if (i == room) {
            LocalNextLine();
        } else {
            Local.WriteOffset = static_cast<int16_t>(Local.WriteOffset + 2 * i);
        }
        if (i < count) break;
    }
    return bytes;
}

void LineFeed() {
    if (++Local.CursorRow > Local.WinBottom) {
        Local.CursorRow = Local.WinBottom;
        LocalScrollUp();
    }
    LocalSyncOffset();
}

// Destructive, and never onto the line above.
void Backspace() {
    if (Local.CursorCol <= Local.WinLeft) return;
    --Local.CursorCol;
    LocalSyncOffset();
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

void CursorUp() {
    Local.CursorRow = std::max<int16_t>(static_cast<int16_t>(Local.CursorRow - FirstParam()),
                                        Local.WinTop);
    LocalSyncOffset();
}

// Stops at the window's bottom: never scrolls.
void CursorDown() {
    Local.CursorRow = std::min<int16_t>(static_cast<int16_t>(Local.CursorRow + FirstParam()),
                                        Local.WinBottom);
    LocalSyncOffset();
}

void CursorRight() {
    Local.CursorCol = std::min<int16_t>(static_cast<int16_t>(Local.CursorCol + FirstParam()),
                                        Local.WinRight);
    LocalSyncOffset();
}

void CursorLeft() {
    Local.CursorCol = std::max<int16_t>(static_cast<int16_t>(Local.CursorCol - FirstParam()),
                                        Local.WinLeft);
    LocalSyncOffset();
}

// Every form of erase display clears the whole window.
void EraseDisplay() { LocalClearWindow(); }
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

enum class Rendition : uint8_t { Ignore, Reset, Bright, Blink, Reverse, Foreground, Background };

// Values 48 and above are ignored too.
constexpr std::array<Rendition, 48> Renditions = [] {
    std::array<Rendition, 48> table{};
    table[0] = Rendition::Reset;
    table[1] = Rendition::Bright;
    table[5] = Rendition::Blink;
    table[7] = Rendition::Reverse;
    for (int v = 30; v <= 37; ++v) table[v] = Rendition::Foreground;
    for (int v = 40; v <= 47; ++v) table[v] = Rendition::Background;
    return table;
}();

uint8_t Rendered(uint8_t attribute, int16_t value) {
    switch (value < 48 ? Renditions[value] : Rendition::Ignore) {
    case Rendition::Ignore: return attribute;
    case Rendition::Reset: return 0x07;
    case Rendition::Bright: return attribute | 0x08;
    case Rendition::Blink: return attribute | 0x80;
    case Rendition::Reverse:  // the colours swap; bright and blink stay put
        return static_cast<uint8_t>((attribute & 0x88) | (attribute & 0x07) << 4 |
                                    (attribute >> 4 & 0x07));
    case Rendition::Foreground:
        return static_cast<uint8_t>((attribute & 0xF8) | Local.AnsiColourMap[value - 30]);
    case Rendition::Background:
        return static_cast<uint8_t>((attribute & 0x8F) | Local.AnsiColourMap[value - 40] << 4);
    }
    return attribute;
}

// ESC [ m means ESC [ 0 m.
void SelectRendition() {
    if (Local.ParamCount == 0) {
        Local.Params[0] = 0;
        Local.ParamCount = 1;
    }
    uint8_t attribute = CurrentAttribute();
    for (int i = 0; i < Local.ParamCount; ++i) attribute = Rendered(attribute, Local.Params[i]);
    Local.Attribute = attribute;
}

enum class ControlKind : uint8_t { Other, Digit, Separator, Music, Final };

struct ControlAction {
    ControlKind kind = ControlKind::Other;
    bool storesParam = false;  // the final byte ends the last parameter
    void (*run)() = nullptr;
};

struct ControlCommand {
    uint8_t final;
    bool storesParam;
    void (*run)();
};

constexpr ControlCommand ControlCommands[] = {
    {'H', true, CursorPosition}, {'f', true, CursorPosition},
    {'A', true, CursorUp},       {'B', true, CursorDown},
    {'C', true, CursorRight},    {'D', true, CursorLeft},
    {'m', true, SelectRendition},
    {'J', false, EraseDisplay},  {'K', false, EraseLine},
    {'s', false, SaveCursor},    {'u', false, RestoreCursor},
    {'n', false, StatusReport},
};

// Any byte not named ends the sequence and gets plain handling.
constexpr std::array<ControlAction, 256> ControlActions = [] {
    std::array<ControlAction, 256> actions{};
    for (int d = '0'; d <= '9'; ++d) actions[d].kind = ControlKind::Digit;
    actions[';'].kind = ControlKind::Separator;
    actions['M'].kind = ControlKind::Music;
    for (const ControlCommand& c : ControlCommands)
        actions[c.final] = {ControlKind::Final, c.storesParam, c.run};
    return actions;
}();

// An empty parameter is not counted; past the tenth nothing is stored and
// the digits of all further parameters run together.
void StoreParam() {
    if (Local.ParamCount >= 10 || !Local.ParamDigitSeen) return;
    Local.Params[Local.ParamCount++] = Local.ParamValue;
    Local.ParamValue = 0;
    Local.ParamDigitSeen = 0;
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

void ControlByte(uint8_t code) {
    const ControlAction& action = ControlActions[code];
    switch (action.kind) {
    case ControlKind::Digit:
        // A value already at 199 would pass what the sequence can hold.
        if (Local.ParamValue >= 199) {
            AbandonSequence(code);
            return;
        }
        Local.ParamValue = static_cast<int16_t>(Local.ParamValue * 10 + (code - '0'));
        Local.ParamDigitSeen = 1;
        return;
    case ControlKind::Separator:
        StoreParam();
        return;
    case ControlKind::Music:
        Local.Parse = LocalParse::MusicLeadIn;
        return;
    case ControlKind::Final:
        if (action.storesParam) StoreParam();
        Local.Parse = LocalParse::Plain;
        action.run();
        return;
    case ControlKind::Other:
        AbandonSequence(code);
        return;
    }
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
    } else if (code == Esc) {
        AbandonSequence(code);  // and it opens the next sequence
    }
}

}  // namespace

// ---- Shared with the AVATAR decoder --------------------------------------------

void LocalClearToLineEnd() {
    VideoFillCells(LocalCursorCell(), Local.WinRight - Local.CursorCol + 1, ' ', CurrentAttribute());
}

void LocalNextLine() {
    Local.CursorCol = Local.WinLeft;
    if (++Local.CursorRow > Local.WinBottom) {
        Local.CursorRow = Local.WinBottom;
        LocalScrollUp();
    }
    LocalSyncOffset();
}

void LocalPlainByte(uint8_t code) {
    switch (PlainKinds[code]) {
    case PlainKind::Glyph: WriteGlyph(code); return;
    case PlainKind::AvatarCommand:
        if (State.LocalAvatar) AvatarStartCommand();
        return;
    case PlainKind::AvatarRepeat:
        if (State.LocalAvatar) AvatarStartRepeat();
        return;
    case PlainKind::FormFeed:
        Local.Attribute = 3;
        LocalClearWindow();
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

// Runs of glyphs, of parameter bytes and of argument bytes are taken in
// one loop each, not a dispatch per byte.
void LocalFeed(const uint8_t* bytes, size_t count) {
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        switch (Local.Parse) {
        case LocalParse::Plain:
            if (PlainKinds[*bytes] == PlainKind::Glyph && !Local.InsertMode) {
                bytes = WriteGlyphRun(bytes, end);
                if (bytes == end) return;
            }
            LocalPlainByte(*bytes++);
            // An AVATAR command mostly comes whole: take it straight on.
            if (Local.Parse == LocalParse::AvatarCommand && bytes < end) AvatarCommandByte(*bytes++);
            if (Local.Parse == LocalParse::AvatarCollect && bytes < end)
                bytes = AvatarCollectRun(bytes, end);
            break;
        case LocalParse::Control:
            do ControlByte(*bytes++);
            while (bytes < end && Local.Parse == LocalParse::Control);
            break;
        case LocalParse::AvatarCollect:
            bytes = AvatarCollectRun(bytes, end);
            break;
        case LocalParse::AvatarCommand:
            AvatarCommandByte(*bytes++);
            break;
        default:
            LocalPutChar(*bytes++);
            break;
        }
    }
}

// ---- Public routines -------------------------------------------------------------

void LocalPutChar(uint8_t code) {
    switch (Local.Parse) {
    case LocalParse::Plain: LocalPlainByte(code); return;
    case LocalParse::Escape: EscapeByte(code); return;
    case LocalParse::Control: ControlByte(code); return;
    case LocalParse::MusicLeadIn: MusicLeadInByte(code); return;
    case LocalParse::Music: MusicByte(code); return;
    case LocalParse::AvatarCommand: AvatarCommandByte(code); return;
    case LocalParse::AvatarCollect: AvatarCollectByte(code); return;
    }
}

void LocalWrite(std::string_view text) {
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
}

void LocalClearWindow() {
    VideoScrollUp(0, CurrentAttribute(), Local.WinTop - 1, Local.WinLeft - 1,
                  Local.WinBottom - 1, Local.WinRight - 1);
    Local.CursorCol = Local.WinLeft;
    Local.CursorRow = Local.WinTop;
    LocalSyncOffset();
}

void LocalScrollUp() {
    VideoScrollUp(1, CurrentAttribute(), Local.WinTop - 1, Local.WinLeft - 1,
                  Local.WinBottom - 1, Local.WinRight - 1);
}

void LocalSetCursor(int16_t row0, int16_t col0) { VideoSetCursor(row0, col0); }

void LocalScrollArea(int16_t direction, int16_t upper, int16_t left, int16_t lower,
                     int16_t right, int16_t lines, int16_t attribute) {
    if (lines == 0) lines = State.TextWindowBottom;
    const uint8_t fill = static_cast<uint8_t>(attribute);
    if (direction == 0) {
        VideoScrollUp(lines, fill, upper - 1, left - 1, lower - 1, right - 1);
    } else {
        VideoScrollDown(lines, fill, upper - 1, left - 1, lower - 1, right - 1);
    }
}
