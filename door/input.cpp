// Door input: one key from the local keyboard or, failing that, the line;
// discarding pending input; a key's character code.
#include "door/door.h"

#include "platform/machine.h"
#include "platform/serial.h"

namespace morvan {

// An extended key comes back from the keyboard as its negated scan code.
std::string KeyText(int16_t code) {
    if (code == 0) return {};
    if (code < 0) return std::string{'\0', static_cast<char>(-code & 0xFF)};
    return std::string(1, static_cast<char>(code & 0xFF));
}

// The local keyboard goes first: a byte from the line waits for a later
// call while the sysop types.
std::string DoorInkey() {
    DoorMonitor(0);
    std::string key = KeyText(KeyRead());
    if (!key.empty()) return key;
    if (State.LocalMode != 1 && ComReady() != 0)
        return std::string(1, static_cast<char>(ComRead() & 0xFF));
    return {};
}

void DoorFlushInput() {
    if (State.LineMode == 0) {
        Registers in, out;
        in.ax = FossilPurgeInput;
        in.dx = static_cast<uint16_t>(State.PortNumber - 1);
        IntCallX(FossilInterrupt, in, out);
    } else if (State.LineMode == 1) {
        ComPurge();
    }
    while (KeyRead() != 0) {
    }
}

int16_t KeyCode(std::string_view key) {
    return key.empty() ? 0 : static_cast<uint8_t>(key[0]);
}

}  // namespace morvan
