// The waiting key read and the caller's ANSI cursor keys.
#include "door/extras/field_keys.h"
#include "door/extras/fields.h"

#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/machine.h"

#include <array>
#include <string_view>
#include <utility>

namespace morvan {

namespace {

// The final letter of ESC "[" x and the local key it stands for.
constexpr std::array<std::pair<char, std::string_view>, 6> AnsiCursorKeys{{
    {'A', KeyUp},
    {'B', KeyDown},
    {'C', KeyRight},
    {'D', KeyLeft},
    {'H', KeyHome},
    {'K', KeyEnd},
}};

constexpr std::array<std::string_view, 7> LocalCursorKeys{
    KeyUp, KeyDown, KeyRight, KeyLeft, KeyHome, KeyEnd, KeyDelete};

bool IsCursorKey(std::string_view key) {
    for (std::string_view k : LocalCursorKeys)
        if (key == k) return true;
    return false;
}

// A sequence longer than this is not a key; what follows it is typed.
constexpr int LongestParameters = 16;

// The next key when it comes at once, as the bytes of one key do; the
// empty text when none comes within a tick.
std::string FollowingKey() {
    TickWait(1);
    return KeyReady() != 0 ? DoorGetKey() : std::string{};
}

// Parameter and intermediate bytes of a control sequence (digits, ";",
// blanks and the like); its final byte is anything else.
bool InsideSequence(std::string_view key) {
    return key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x3F;
}

std::string CursorKeyFor(std::string_view final) {
    for (const auto& [letter, key] : AnsiCursorKeys)
        if (final.size() == 1 && final[0] == letter) return std::string(key);
    return {};
}

// After an ESC: `lone` when nothing follows, the cursor key for ESC "["
// and one of the six letters, and the empty text for anything else. A
// terminal's other keys (ESC "[3~", ESC "OP") are read to their end, so
// none of their bytes is typed into a field.
std::string AfterEscape(std::string_view lone) {
    std::string next = FollowingKey();
    if (next.empty()) return std::string(lone);
    if (next == "O") FollowingKey();
    if (next != "[") return {};
    std::string final = DoorGetKey();
    if (!InsideSequence(final)) return CursorKeyFor(final);
    for (int n = 0; n < LongestParameters && InsideSequence(final); ++n) final = FollowingKey();
    return {};
}

// Most terminals send DEL for their Backspace key; the sysop's keyboard
// gives it as BS, and so do the fields for the caller.
std::string AsBackspace(std::string key) {
    if (key.size() == 1 && key[0] == DelChar) key[0] = BackspaceChar;
    return key;
}

}  // namespace

std::string DoorGetKey() {
    DoorMonitor(0);
    for (;;) {
        KeyWait();
        std::string key = DoorInkey();
        if (!key.empty()) return key;
    }
}

std::string DoorCursorKey() {
    std::string key = DoorInkey();
    if (key == KeyEscape) return AfterEscape({});
    if (IsCursorKey(key)) return key;
    if (key.size() != 1) return {};
    return key;
}

std::string EditKey() {
    std::string key = DoorGetKey();
    return key == KeyEscape ? AfterEscape(KeyEscape) : AsBackspace(key);
}

std::string NextCursorKey() {
    for (;;) {
        KeyWait();
        std::string key = DoorCursorKey();
        if (!key.empty()) return AsBackspace(key);
    }
}

DoorColour CurrentColour() {
    int attribute = Local.Attribute & 0xFF;
    return {static_cast<int16_t>(attribute % 16), static_cast<int16_t>(attribute / 16)};
}

void UseColour(DoorColour colour) { DoorColor(colour.foreground, colour.background); }

}  // namespace morvan
