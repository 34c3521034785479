// Drop files built in the tests and the start-up's record in one line.
#pragma once

#include "startup/startup.h"
#include "tests/door_fixture.h"
#include "tests/page_text.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvan {

namespace startup_test {

// Lines 1.. of a file as a DOS BBS writes it, each ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The lines with some of them (numbered from 1) replaced.
inline std::vector<std::string> With(std::vector<std::string> lines,
                                     const std::map<int, std::string>& changes) {
    for (const auto& [number, text] : changes) lines.at(static_cast<size_t>(number - 1)) = text;
    return lines;
}

// Runs the reading step on a file given as the command tail; the status
// is -1 when the step returned, else the program's exit status.
inline int ReadAs(const std::string& tail, const std::string& path, const std::string& bytes) {
    ResetDoorAndMachine();
    test::M.commandTail = tail;
    test::M.files[path] = bytes;
    return test::Run([] { ReadDropFile(); });
}

// name|location|baud|port|graphics|minutes
inline std::string Fields(const DropFileInfo& d = DropFile) {
    return d.CallerName + "|" + d.CallerLocation + "|" + d.BaudText + "|" + d.PortText + "|" +
           d.GraphicsMode + "|" + d.MinutesLeft;
}

inline std::string Shown(const std::optional<std::string>& text) { return text ? *text : "-"; }
inline std::string Shown(const std::optional<int32_t>& n) { return n ? std::to_string(*n) : "-"; }

// alias|real name|user|security|location|node|BBS|sysop|seconds|graphics|rows,
// "-" where unset
inline std::string Record(const DoorCaller& c = Caller) {
    return Shown(c.Alias) + "|" + Shown(c.RealName) + "|" + Shown(c.UserNumber) + "|" +
           Shown(c.SecurityLevel) + "|" + Shown(c.Location) + "|" + Shown(c.Node) + "|" +
           Shown(c.BbsName) + "|" + Shown(c.SysopName) + "|" + Shown(c.SecondsLeft) + "|" +
           std::to_string(c.Graphics) + "|" + Shown(c.ScreenRows);
}

using test::PageRow;
using test::RowForm;

}  // namespace startup_test

}  // namespace morvan
