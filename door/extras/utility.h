// Small door-library utilities: the fatal-error exit, length-prefixed
// texts, paths, and the ready checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

// Shows "ERROR: " (text 9) and the text on the local screen only, keeps it
// for the sysop's log, and ends the door with exit status 1.
[[noreturn]] void FatalError(std::string_view text);

// One byte holding the length, then the text; a text of more than 255
// bytes keeps its first 255, so the length byte always tells the truth.
std::string LengthPrefix(std::string_view text);
// The text that the first byte announces (fewer bytes when the text is
// shorter); empty for an empty text.
std::string StripLengthPrefix(std::string_view text);
// Ends the path with a backslash unless it already ends with a separator
// ("\" or, on this machine, "/"); changes the caller's path and gives a copy.
std::string AddBackslash(std::string& path);
// The running program's directory with its trailing separator, spelled as
// the machine spells it ("/opt/bbs/doors/" on Linux); empty when unknown.
std::string ProgramDir();

int16_t ReadyCheck();  // whether the line takes output: always 1 here
int16_t WaitReady();   // ReadyCheck until it is not 0: at once 1

}  // namespace morvan
