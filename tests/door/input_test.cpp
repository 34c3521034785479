// Door input: local keys first, extended keys, flushing, key codes.
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include <string>

using namespace morvan;

namespace {

using doortest::DoorTest;
using test::M;

// Queues keys and line bytes on the simulated machine M, then checks in what order and form the
// door's input calls hand them out. A test picks port and graphics with Use where it needs them,
// calls Start, and only then pushes input for DoorInkey, KeyReady or DoorFlushInput to work on.
class InputTest : public DoorTest {};

TEST_F(InputTest, LocalKeyComesBeforeTheLineByte) {
    Use("1", "1");
    Start();
    test::PushLine("b");
    test::PushKeys("a");
    EXPECT_EQ(DoorInkey(), "a");
    EXPECT_EQ(DoorInkey(), "b");
    EXPECT_EQ(DoorInkey(), "");
}

TEST_F(InputTest, ExtendedAndAltKeysComeAsNulAndScanCode) {
    Start();
    test::PushExtended(72);
    test::PushAlt(35);
    test::PushExtended(130);
    EXPECT_EQ(DoorInkey(), KeyUp);
    // 35 is '#'. The string is built from a list because a literal that begins with NUL would end
    // there and come out empty.
    EXPECT_EQ(DoorInkey(), std::string({'\0', '#'}));
    EXPECT_EQ(DoorInkey(), std::string({'\0', '\x82'}));
}

TEST_F(InputTest, CallerCursorKeyArrivesByteByByte) {
    Use("1", "1");
    Start();
    test::PushLine("\x1b[A");
    EXPECT_EQ(DoorInkey(), "\x1b");
    EXPECT_EQ(DoorInkey(), "[");
    EXPECT_EQ(DoorInkey(), "A");
}

TEST_F(InputTest, InkeyEndsTheCallWhenTheTimeIsUp) {
    texts[TextMinutesLeft] = "1";
    Start();
    test::PushKeys("a");
    // The start already counts one second, so the single minute is used up here. The key left in
    // the queue shows that time is checked before a key is taken.
    M.clock = test::Seconds(59);
    EXPECT_EQ(test::Run([] { DoorInkey(); }), 0);
    EXPECT_EQ(M.keys.size(), 1u);
}

TEST_F(InputTest, KeyCodeIsTheFirstByte) {
    EXPECT_EQ(KeyCode(""), 0);
    EXPECT_EQ(KeyCode(KeyUp), 0);
    EXPECT_EQ(KeyCode("\r"), 13);
    // The byte has to be widened as unsigned: a signed 0xFF would come out as -1.
    EXPECT_EQ(KeyCode("\xff"), 255);
}

struct FlushCase {
    const char* name;
    const char* port;
    uint16_t fossil;
    int purgeCalls;  // FOSSIL function 0Ah
    int purges;      // the driver's own purge
};

constexpr FlushCase FlushCases[] = {
    {"local", "0", 0, 0, 0},
    {"fossil", "2", 0x1954, 1, 1},  // the test machine's FOSSIL purges the buffer
    {"uart", "2", 0, 0, 1},
};

class InputFlush : public InputTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(InputFlush, FlushDiscardsLineAndLocalInput) {
    const FlushCase& c = GetParam();
    Use(c.port, "1");
    M.fossilAnswer = c.fossil;
    Start();
    M.intCalls.clear();
    test::PushKeys("abc");
    test::PushExtended(72);
    test::PushLine("xyz");
    DoorFlushInput();
    int purgeCalls = 0;
    for (const test::IntCallRecord& call : M.intCalls) {
        if (call.interrupt != 0x14) continue;
        EXPECT_EQ(call.in.ax, 0x0A00);
        // The driver counts ports from 0, so port "2" goes out as 1.
        EXPECT_EQ(call.in.dx, 1);
        ++purgeCalls;
    }
    EXPECT_EQ(purgeCalls, c.purgeCalls);
    EXPECT_EQ(M.purges, c.purges);
    EXPECT_TRUE(M.keys.empty());
    // Without a purge, as in the local case, "xyz" is still waiting.
    EXPECT_EQ(M.lineIn.empty(), c.purges > 0);
}

INSTANTIATE_TEST_SUITE_P(Input, InputFlush, ::testing::ValuesIn(FlushCases), test::ByName());

TEST_F(InputTest, KeyReadyLeavesTheKeyWaiting) {
    Use("1", "1");
    Start();
    EXPECT_EQ(KeyReady(), 0);
    test::PushLine("b");
    EXPECT_EQ(KeyReady(), 1);
    test::PushKeys("a");
    // The result is a flag, not a count: two waiting inputs still give 1.
    EXPECT_EQ(KeyReady(), 1);
    EXPECT_EQ(DoorInkey(), "a");
    EXPECT_EQ(DoorInkey(), "b");
}

}  // namespace
