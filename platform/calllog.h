// What the machine keeps of the call for the sysop: one line in the call
// log when the program ends, and what a watcher of a headless node is told
// about it. The door says how to describe the call; the machine asks when
// it needs to, so no door rule runs inside the machine.
#pragma once

#include <cstdint>
#include <string>

namespace morvan {

struct CallView {
    int32_t node = 0;         // from the drop file; 0 when it gives none
    std::string caller;
    std::string line;         // the status line's line text
    int32_t minutesLeft = 0;
    std::string doing;        // empty: the machine says what it sees
    std::string ended;        // how the call is ending, as the log says it; empty until known
};

// logLine gives the fields of the log line for the program's exit status
// (the machine puts the start time in front); view is asked for a running
// door's description and must have no effect on the call.
void MachineSetCallReport(std::string (*logLine)(int16_t status), CallView (*view)());

}  // namespace morvan
