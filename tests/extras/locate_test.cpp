// Cursor placement: the bytes each mode sends and where both cursors land.
#include "door/extras/locate.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;

class LocateTest : public CallerTest {};

struct LocateCase {
    const char* graphics;
    int16_t fromRow, fromCol;
    int16_t row, col;
    std::string sent;
    int16_t landRow, landCol;
};

const LocateCase LocateCases[] = {
    {"1", 1, 1, 5, 10, "\x1b[5;10H", 5, 10},
    {"2", 1, 1, 5, 10, std::string("\x16\x08\x05\x0a", 4), 5, 10},
    // Plain mode lands on the column asked for, not one to its right.
    {"0", 3, 1, 5, 10, "\r\n\r\n" + std::string(9, ' '), 5, 10},
    {"0", 3, 4, 3, 6, "  ", 3, 6},
    // Up and left are out of a plain terminal's reach.
    {"0", 6, 20, 2, 30, std::string(10, ' '), 6, 30},
    {"0", 6, 20, 8, 5, "\r\n\r\n" + std::string(4, ' '), 8, 5},
    {"0", 6, 20, 4, 10, "", 6, 20},
    {"0", 6, 20, 6, 20, "", 6, 20},
};

class Locate : public LocateTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(Locate, LocateSendsEachModesFormAndLandsOnThePosition) {
    const LocateCase& c = GetParam();
    StartCaller(c.graphics);
    PlaceCursor(c.fromRow, c.fromCol);
    DoorLocate(c.row, c.col);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Local.CursorRow, c.landRow);
    EXPECT_EQ(Local.CursorCol, c.landCol);
}

// As "Mode0From6x20To2x30".
std::string LocateName(const ::testing::TestParamInfo<LocateCase>& info) {
    const LocateCase& c = info.param;
    return std::string("Mode") + c.graphics + "From" + std::to_string(c.fromRow) + "x" +
           std::to_string(c.fromCol) + "To" + std::to_string(c.row) + "x" + std::to_string(c.col);
}

INSTANTIATE_TEST_SUITE_P(Locate, Locate, ::testing::ValuesIn(LocateCases), LocateName);

}  // namespace
