// The caller as the drop file describes them: the record a door reads
// after start-up, with every field the file's format carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvan {

// A field is std::nullopt where the format has no such field, where the
// file ends before its line, or where the line is empty (or, for a number,
// holds none that fits 32 bits). Texts end at their first NUL and lose
// their trailing blanks.
struct DoorCaller {
    std::string Name;                      // the caller's name as the door shows it, before capitals
    std::optional<std::string> Alias;      // the caller's handle on the BBS
    std::optional<std::string> RealName;   // the caller's own name
    std::optional<int32_t> UserNumber;     // the caller's record number in the BBS's user file
    std::optional<int32_t> SecurityLevel;  // the BBS's access level, a number: higher is more
    std::optional<std::string> Location;   // where the caller calls from, as they typed it
    std::optional<int32_t> Node;           // the BBS's node number, from 1 (a 0 reads as unset)
    std::optional<std::string> BbsName;    // the BBS's own name
    std::optional<std::string> SysopName;  // the sysop's name as the BBS gives it
    std::optional<int32_t> SecondsLeft;    // seconds left in the call (a file's minutes × 60)
    int16_t Graphics = 0;                  // the caller's terminal: 0 plain, 1 ANSI, 2 AVATAR
    std::optional<int32_t> ScreenRows;     // rows of the caller's screen, in lines
};

// Filled by the start-up (DoorStartup or ReadDropFile) and not changed
// afterwards.
extern DoorCaller Caller;

}  // namespace morvan
