// The sysop command menu and the program's whole run.
#pragma once

namespace morvan {

// Start-up, then the menu; ends inside DoorExit (or start-up's error).
[[noreturn]] void MorvanMain();

// The menu loop and its final wait for Enter; ends inside DoorExit.
[[noreturn]] void MenuRun();

}  // namespace morvan
