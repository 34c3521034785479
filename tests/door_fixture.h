// The one reset of everything with state: the test machine and every
// module's records, so that no test sees what an earlier one left. A
// module that keeps state adds its reset here.
#pragma once

#include "door/door.h"
#include "door/reset.h"
#include "door/terminal/local.h"
#include "tests/machine/calllog_machine.h"
#include "tests/machine/test_machine.h"

namespace morvan {

// Start-up's drop-file record, in the tests that link start-up at all: a
// weak reference pulls nothing in, so elsewhere there is no record to reset.
void DropFileReset() __attribute__((weak));

inline void ResetDoorAndMachine() {
    test::Reset();  // the machine, the console, the text page and the cursor
    test::CallLogReset();
    DoorReset();
    LocalResetAll();
    if (DropFileReset) DropFileReset();
}

}  // namespace morvan
