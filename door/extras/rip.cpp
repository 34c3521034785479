// RIPscrip detection: a query to the caller's terminal and a short timed
// read of its answer.
#include "door/extras/rip.h"

#include "door/door.h"
#include "door/extras/fields.h"

#include "platform/machine.h"
#include "platform/serial.h"

namespace morvan {

namespace {

constexpr std::string_view RipPrompt = "Press [Enter] to detect 'RIPscrip'";
constexpr std::string_view RipQuery = "\x1b[!\b";
constexpr std::string_view RipAnswer = "RIP";
constexpr int16_t ByteWaitTicks = 9;

}  // namespace

int16_t DetectRip() {
    DoorPrint(RipPrompt);
    while (DoorGetKey() != "\r") {
    }
    // What came with the Enter (a LF, a telnet NUL, type-ahead) would be
    // read as the first bytes of the answer.
    DoorFlushInput();
    DoorNewLine(1);
    DoorPrint(RipQuery);
    std::string reply = LineCollect(static_cast<int16_t>(RipAnswer.size()));
    DoorFlushInput();
    return reply == RipAnswer ? 1 : 0;
}

int16_t InputWait(int16_t ticks) {
    for (int16_t i = 0; i < ticks; ++i) {
        TickWait(1);
        SysopKeys();
        if (KeyPeek() != 0 || ComReady() != 0) return 1;
    }
    return 0;
}

// A local key ends each wait early without adding a byte: it stays for
// whoever reads the keyboard next.
std::string LineCollect(int16_t count) {
    std::string collected;
    TickWait(ByteWaitTicks);
    for (int16_t i = 0; i < count; ++i) {
        if (InputWait(ByteWaitTicks) == 0) break;
        if (ComReady() != 0) collected.push_back(static_cast<char>(ComRead() & 0xFF));
    }
    return collected;
}

}  // namespace morvan
