// The door's own name on the sysop's status line.
#pragma once

#include <string_view>

namespace morvan {

// Puts the name ("WALL v0.1") at the front of the status line's title row
// in place of the program's, its first 64 characters from column 2, and
// keeps the rest of the row: the caller's terminal mode and the
// multitasker at columns 66 to 80. Shown at once when the row is. Call it
// after DoorStartup, which builds the row; before, it does nothing.
void SetDoorTitle(std::string_view name);

}  // namespace morvan
