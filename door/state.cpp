// The door library's one copy of its tables and state, and their setters.
#include "door/door.h"

#include <limits>

namespace morvan {

DoorTexts Texts;
DoorSettings Settings;
DoorState State;

namespace {

bool TextIndex(int16_t index) { return index >= 1 && index <= DoorTextCount; }
bool SettingIndex(int16_t index) { return index >= 1 && index <= DoorSettingCount; }

}  // namespace

void DoorReset() {
    Texts = {};
    Settings = {};
    State = {};
}

// An index outside the tables is ignored: there is nothing to change.
void SetDoorText(int16_t index, std::string_view text) {
    if (TextIndex(index)) Texts[static_cast<size_t>(index)] = text;
}

void SetDoorSetting(int16_t index, int16_t value) {
    if (SettingIndex(index)) Settings[static_cast<size_t>(index)] = value;
}

// The sysop's screen shows what the caller's terminal shows: a plain or
// ANSI caller's bytes 16h and 19h are glyphs there, not AVATAR commands.
// Without a line there is no caller to differ from.
int16_t LocalAvatarFor(int16_t level) {
    bool decoded = level >= 2 || State.LocalMode == 1;
    return Settings[SettingLocalAvatar] != 0 && decoded ? 1 : 0;
}

void SetCarrierWatch(int16_t on) { Settings[SettingCarrierWatch] = on; }
void SetExitKeys(int16_t on) { Settings[SettingExitKeys] = on; }
void SetTimeKeys(int16_t on) { Settings[SettingTimeKeys] = on; }
void SetDisplayKeys(int16_t on) { State.DisplayKeys = on; }
int16_t GetGraphicsLevel() { return State.GraphicsLevel; }
void SetAlertBell(int16_t on) { State.AlertBell = on ? "\a" : ""; }

// Minutes that do not fit 16 bits of seconds give the largest limit, not a
// wrapped one; the limit is never under a minute.
void SetInactivityMinutes(int16_t minutes) {
    int32_t seconds = int32_t{minutes} * 60;
    if (seconds > std::numeric_limits<int16_t>::max()) seconds = std::numeric_limits<int16_t>::max();
    State.InactivityLimit = static_cast<int16_t>(seconds < 60 ? 60 : seconds);
}

}  // namespace morvan
