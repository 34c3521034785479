// The sysop command menu and the program's whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Start-up, then the menu; ends inside DoorExit (or start-up's error).
[[noreturn]] void MorvanMain();

// The menu loop and its final wait for Enter; ends inside DoorExit.
[[noreturn]] void MenuRun();

// The prompt's line as BASIC's INPUT reads it into an integer; empty when
// the sysop must be asked again.
std::optional<int16_t> MenuNumber(std::string_view line);
