// The waiting key read and the caller's ANSI cursor keys.
#include "door/extras/field_keys.h"
#include "door/extras/fields.h"

#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/machine.h"

#include <array>
#include <string_view>
#include <utility>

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

// After an ESC: a tick for the rest of a sequence to arrive; `lone` when
// nothing follows, the cursor key for ESC "[" and one of the six letters,
// and the empty text for anything else (the keys read are dropped).
std::string AfterEscape(std::string_view lone) {
    TickWait(1);
    if (KeyReady() == 0) return std::string(lone);
    if (DoorGetKey() != "[") return {};
    std::string final = DoorGetKey();
    for (const auto& [letter, key] : AnsiCursorKeys)
        if (final.size() == 1 && final[0] == letter) return std::string(key);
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

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

DoorColour CurrentColour() {
    int attribute = Local.Attribute & 0xFF;
    return {static_cast<int16_t>(attribute % 16), static_cast<int16_t>(attribute / 16)};
}

void UseColour(DoorColour colour) { DoorColor(colour.foreground, colour.background); }
