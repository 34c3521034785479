// What a door calls to start: DoorStartup, which reads the drop file the
// BBS named and starts the library, and the drop file's record of the
// caller and the line.
#pragma once

#include "startup/caller.h"

#include <cstdint>
#include <string>

namespace morvan {

// DropFileKind values.
enum DropKind : int16_t {
    DropNone = -1,  // none recognised
    DropLocal = 0,  // no drop file: local mode
    DropDorinfo = 1,
    DropDoorSys = 2,
    DropInfoBbs = 3,
    DropCallinfo = 4,
    DropSfdoors = 5,
    DropChainTxt = 6,
    DropPcboard = 7,
    DropDoor32 = 8,
};

// The caller and the line as the drop file gives them.
struct DropFileInfo {
    std::string DropFilePath;   // upper-cased: the name tests and the errors
    std::string DropFileName;   // as the BBS spelled it: the file read
    DropKind DropFileKind = DropNone;
    std::string CallerName;      // capitalised at start-up ("John Doe"), as text 30
    std::string CallerLocation;  // text 31
    std::string BaudText;        // the status line's line text, text 32
    std::string PortText;        // "0" local, "1" COM1..., text 33
    std::string GraphicsMode;    // "0" plain, "1" ANSI, "2" AVATAR, or empty; text 34
    std::string MinutesLeft;     // the call's minutes, text 35
    std::string NodeText;        // the node, where the format gives it
    bool LineInherited = false;  // the caller is on a descriptor the BBS handed over
    int32_t LineDescriptor = -1;
};

extern DropFileInfo DropFile;

// Reads the drop file named on the command line (none: local mode), fills
// the door's texts and settings from it and starts the library (DoorInit),
// the caller's time running. A missing, unknown or short drop file ends
// the program with status 1 and a message for the sysop.
void DoorStartup();

}  // namespace morvan
