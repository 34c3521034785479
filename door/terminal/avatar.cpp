// The AVATAR decoder of the local screen: Ctrl-V commands, the Ctrl-Y
// repeat and the repeat pattern with its nested repeats.
#include "door/door.h"
#include "door/terminal/emulator.h"
#include "door/terminal/local.h"
#include "platform/video.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace morvan {

namespace {

// ---- Command bytes ------------------------------------------------------------

void Collect(int16_t count, AvatarStage pending) {
    Local.Parse = LocalParse::AvatarCollect;
    Local.AvatarWanted = count;
    Local.AvatarArgCount = 0;
    Local.AvatarPending = pending;
}

void Done() {
    Local.Parse = LocalParse::Plain;
    Local.AvatarWanted = 0;
}

// The rest of the line moves left over the cursor's cell; a blank comes in
// at the window's right edge.
void DeleteChar() {
    LocalBlanksStored(static_cast<uint8_t>(Local.Attribute));
    uint8_t* cell = LocalCursorCell();
    const int moved = Local.WinRight - Local.CursorCol;
    if (moved > 0) std::memmove(cell, cell + 2, static_cast<size_t>(moved) * 2);
    cell[moved * 2] = ' ';
    cell[moved * 2 + 1] = static_cast<uint8_t>(Local.Attribute);
}

void RunSimpleCommand(AvatarAction action) {
    switch (action) {
    case AvatarAction::BlinkOn: Local.Attribute |= 0x80; break;
    case AvatarAction::CursorUp: LocalMoveCursor(-1, 0); break;
    case AvatarAction::CursorDown: LocalMoveCursor(1, 0); break;
    case AvatarAction::CursorLeft: LocalMoveCursor(0, -1); break;
    case AvatarAction::CursorRight: LocalMoveCursor(0, 1); break;
    case AvatarAction::ClearToLineEnd: LocalClearToLineEnd(); break;
    case AvatarAction::DeleteChar: DeleteChar(); break;
    case AvatarAction::InsertOn:
    case AvatarAction::Unknown:
    case AvatarAction::Collect: break;
    }
}

// ---- Commands with arguments ----------------------------------------------------

uint8_t Arg(int i) { return Local.AvatarArgs[static_cast<size_t>(i - 1)]; }

void Goto() {
    Local.CursorRow = Arg(1);
    Local.CursorCol = Arg(2);
    ClampToWindow(Local.CursorCol, Local.CursorRow);
    LocalSyncOffset();
}

void ScrollArea(int16_t direction) {
    int16_t upper = Arg(2), left = Arg(3), lower = Arg(4), right = Arg(5);
    ClampToWindow(left, upper);
    ClampToWindow(right, lower);
    LocalScrollArea(direction, upper, left, lower, right, Arg(1), Local.Attribute);
}

// The far corner of a rectangle that starts at the cursor, inside the window.
void FarCorner(int lines, int columns, int16_t& col, int16_t& row) {
    col = static_cast<int16_t>(Local.CursorCol + columns);
    row = static_cast<int16_t>(Local.CursorRow + lines);
    ClampToWindow(col, row);
}

// Blanks keep a blank window blank; anything else does not.
void CellsOfOneKindStored(uint8_t code, uint8_t attribute) {
    if (code == ' ') {
        LocalBlanksStored(attribute);
    } else {
        LocalCellsStored();
    }
}

// Blanked outright rather than scrolled by TextWindowBottom lines, which
// would not blank a rectangle taller than that.
void ClearArea() {
    int16_t col, row;
    FarCorner(Arg(2), Arg(3), col, row);
    LocalBlanksStored(Arg(1));
    VideoScrollUp(0, Arg(1), Local.CursorRow - 1, Local.CursorCol - 1, row - 1, col - 1);
}

void InitArea() {
    int16_t farCol, farRow;
    FarCorner(Arg(3), Arg(4), farCol, farRow);
    const int width = farCol - Local.CursorCol + 1;
    CellsOfOneKindStored(Arg(2), Arg(1));
    uint8_t* rowStart = LocalCursorCell();
    for (int row = Local.CursorRow; row <= farRow; ++row, rowStart += Local.RowBytes)
        VideoFillCells(rowStart, width, Arg(2), Arg(1));
}

// Stored as it is, control codes as glyphs, without insert mode; wraps and
// scrolls as text does.
void RepeatChar() {
    const uint8_t code = Arg(1), attribute = static_cast<uint8_t>(Local.Attribute);
    int left = Arg(2);
    if (left > 0) CellsOfOneKindStored(code, attribute);
    while (left > 0) {
        const int count = std::min(left, Local.WinRight - Local.CursorCol + 1);
        VideoFillCells(LocalCursorCell(), count, code, attribute);
        left -= count;
        Local.CursorCol = static_cast<int16_t>(Local.CursorCol + count);
        if (Local.CursorCol > Local.WinRight) LocalNextLine();
    }
    LocalSyncOffset();
}

// A length of 0 gives an empty pattern: the next byte is its count.
void PatternLength() {
    const uint8_t length = Arg(1);
    if (length == 0) {
        Local.AvatarPattern.clear();
        Collect(1, AvatarStage::PatternCount);
    } else {
        Collect(length, AvatarStage::PatternText);
    }
}

void PatternText() {
    Local.AvatarPattern.assign(reinterpret_cast<const char*>(Local.AvatarArgs.data()),
                               static_cast<size_t>(Local.AvatarArgCount));
    Collect(1, AvatarStage::PatternCount);
}

void PatternCount() {
    RepeatPattern(Local.AvatarPattern);
    Local.AvatarPattern.clear();
}

// The pattern's stages open the next collection again.
void RunPending() {
    Done();
    switch (Local.AvatarPending) {
    case AvatarStage::SetAttribute: Local.Attribute = Arg(1); return;
    case AvatarStage::Goto: Goto(); return;
    case AvatarStage::ScrollUp: ScrollArea(0); return;
    case AvatarStage::ScrollDown: ScrollArea(1); return;
    case AvatarStage::ClearArea: ClearArea(); return;
    case AvatarStage::InitArea: InitArea(); return;
    case AvatarStage::RepeatChar: RepeatChar(); return;
    case AvatarStage::PatternLength: PatternLength(); return;
    case AvatarStage::PatternText: PatternText(); return;
    case AvatarStage::PatternCount: PatternCount(); return;
    case AvatarStage::None: return;
    }
}

// ---- Repeat patterns ---------------------------------------------------------------

constexpr size_t MaxPatternLength = 255;  // its length is one byte
constexpr size_t PatternCapacity = MaxPatternLength + PatternGrowthLimit;

// The pattern as it stands while it is walked: the bytes walked so far at
// [0, walked), those ahead at [ahead, PatternCapacity). A nested repeat is
// expanded into the gap between, so expanding costs only the bytes it adds
// and never moves the rest of the pattern.
uint8_t PatternBuffer[PatternCapacity];

struct PatternWalk {
    size_t walked = 0;
    size_t ahead = PatternCapacity;
    size_t allowance = PatternGrowthLimit;  // bytes expansions may still add
    size_t budget = PatternFeedLimit;       // bytes the dispatcher may still get
};

bool Walking = false;

// Replaces the nested repeat whose length byte is at lengthAt (its lead-in
// begins at walk.ahead) by its text repeated. One whose text or count would
// lie past the pattern's end is dropped together with the rest of it.
void ExpandNested(PatternWalk& walk, size_t lengthAt) {
    if (lengthAt >= PatternCapacity) {
        walk.ahead = PatternCapacity;
        return;
    }
    const size_t length = PatternBuffer[lengthAt];
    const size_t countAt = lengthAt + 1 + length;
    if (countAt >= PatternCapacity) {
        walk.ahead = PatternCapacity;
        return;
    }
    uint8_t text[MaxPatternLength];
    std::memcpy(text, PatternBuffer + lengthAt + 1, length);
    const size_t size = std::min(length * PatternBuffer[countAt], walk.allowance);
    walk.allowance -= size;
    walk.ahead = countAt + 1 - size;
    for (size_t done = 0; done < size; done += length)
        std::memcpy(PatternBuffer + walk.ahead + done, text, std::min(length, size - done));
}

size_t NextCtrlV(size_t from) {
    const void* found = std::memchr(PatternBuffer + from, CtrlV, PatternCapacity - from);
    return found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - PatternBuffer)
                 : PatternCapacity;
}

// One repetition: runs of bytes go through the dispatcher, nested repeats
// are expanded where they stand. A Ctrl-Y that meets a Ctrl-V already taken
// by the dispatcher (the end of the previous repetition, or a replacement
// that starts with Ctrl-Y) is a nested repeat as well, so a pattern never
// starts a second one.
void WalkOnce(PatternWalk& walk) {
    while (walk.ahead < PatternCapacity && walk.budget > 0) {
        const uint8_t code = PatternBuffer[walk.ahead];
        const size_t next = walk.ahead + 1;
        if (code == CtrlV && next < PatternCapacity && PatternBuffer[next] == CtrlY) {
            ExpandNested(walk, next + 1);
            continue;
        }
        if (code == CtrlY && Local.Parse == LocalParse::AvatarCommand) {
            Done();
            ExpandNested(walk, next);
            continue;
        }
        const size_t end = code == CtrlV ? next : NextCtrlV(next);
        const size_t count = std::min(end - walk.ahead, walk.budget);
        walk.budget -= count;
        LocalFeed(PatternBuffer + walk.ahead, count);
        std::memmove(PatternBuffer + walk.walked, PatternBuffer + walk.ahead, count);
        walk.walked += count;
        walk.ahead += count;
    }
}

static_assert(MaxPatternLength * 255 <= PatternFeedLimit, "an unnested pattern is never cut");

// Feeds a pattern that cannot change times over, as many repetitions to a
// text as fit the pattern buffer, so a short one costs no call per copy.
void FeedRepeated(const uint8_t* bytes, size_t length, int times) {
    const size_t perText = std::min<size_t>(PatternCapacity / length, 255);
    size_t left = static_cast<size_t>(std::max(times, 0));
    const size_t copies = std::min(left, perText);
    for (size_t i = 0; i < copies; ++i) std::memcpy(PatternBuffer + i * length, bytes, length);
    for (; copies > 0 && left >= copies; left -= copies) LocalFeed(PatternBuffer, length * copies);
    if (left > 0) LocalFeed(PatternBuffer, length * left);
}

}  // namespace

void AvatarStartCommand() {
    Local.Parse = LocalParse::AvatarCommand;
    Local.AvatarWanted = 0;
    Local.AvatarArgCount = 0;
}

void AvatarStartRepeat() { Collect(AvatarRepeatArgs, AvatarStage::RepeatChar); }

void AvatarCommandByte(uint8_t code) {
    const AvatarCommandEntry entry =
        code < AvatarCommands.size() ? AvatarCommands[code] : AvatarCommandEntry{};
    if (entry.action == AvatarAction::Unknown) {
        Done();
        LocalPlainByte(code);  // shown, or acting as a control character
        return;
    }
    if (entry.insert != InsertKept) Local.InsertMode = entry.insert;
    if (entry.action == AvatarAction::Collect) {
        Collect(entry.collect, entry.pending);
        return;
    }
    Done();
    RunSimpleCommand(entry.action);
}

// Every byte is an argument, ESC and Ctrl-V included.
const uint8_t* AvatarCollectRun(const uint8_t* bytes, const uint8_t* end) {
    const size_t missing = static_cast<size_t>(Local.AvatarWanted - Local.AvatarArgCount);
    const size_t taken = std::min(missing, static_cast<size_t>(end - bytes));
    uint8_t* args = Local.AvatarArgs.data() + Local.AvatarArgCount;
    for (size_t i = 0; i < taken; ++i) args[i] = bytes[i];  // mostly one to five
    Local.AvatarArgCount = static_cast<int16_t>(static_cast<size_t>(Local.AvatarArgCount) + taken);
    if (taken == missing) RunPending();
    return bytes + taken;
}

void LocalResetAll() {
    Local = LocalScreen{};
    Walking = false;
    std::memset(PatternBuffer, 0, sizeof PatternBuffer);
}

// The count is read first: the pattern's own commands reuse AvatarArgs.
void RepeatPattern(std::string_view pattern) {
    LocalBlank.known = false;  // it may be called from outside a text
    const int times = Local.AvatarArgCount > 0 ? Local.AvatarArgs[0] : 0;
    const size_t length = std::min(pattern.size(), MaxPatternLength);
    if (times == 0 || length == 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pattern.data());
    // Without a Ctrl-V nothing in it can nest, and it never changes.
    if (!std::memchr(bytes, CtrlV, length)) {
        FeedRepeated(bytes, length, times);
        return;
    }
    assert(!Walking);
    Walking = true;
    PatternWalk walk;
    walk.ahead = PatternCapacity - length;
    std::memcpy(PatternBuffer + walk.ahead, bytes, length);
    // Once the budget is spent the rest of the command is dropped.
    for (int i = 0; i < times && walk.ahead < PatternCapacity && walk.budget > 0; ++i) {
        WalkOnce(walk);
        // The next repetition walks the pattern as it now stands.
        std::memmove(PatternBuffer + PatternCapacity - walk.walked, PatternBuffer, walk.walked);
        walk.ahead = PatternCapacity - walk.walked;
        walk.walked = 0;
    }
    Walking = false;
}

}  // namespace morvan
