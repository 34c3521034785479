// Puts the test machine and every door record back to their start.
#pragma once

#include "door/door.h"
#include "door/terminal/local.h"
#include "tests/machine/test_machine.h"

inline void ResetDoorAndMachine() {
    test::Reset();
    Texts = {};
    Settings = {};
    State = {};
    Local = {};
}
