// A door started with a caller on the line in a chosen graphics mode; the
// tests of the fields, boxes and RIPscrip routines share it.
#pragma once

#include "tests/door/door_values.h"

#include <string>

namespace morvan {

namespace extrastest {

class CallerTest : public doortest::DoorTest {
protected:
    // "0" plain, "1" ANSI, "2" AVATAR; the bytes start-up sent are forgotten.
    void StartCaller(const std::string& graphics) {
        Use("1", graphics);
        Start();
    }

    // Puts both cursors at (row, col) without sending anything.
    static void PlaceCursor(int16_t row, int16_t col) {
        Local.CursorRow = row;
        Local.CursorCol = col;
        LocalSyncOffset();
    }

    static std::string Sent() { return test::M.lineOut; }
    static void ForgetSent() { test::M.lineOut.clear(); }
};

}  // namespace extrastest

}  // namespace morvan
