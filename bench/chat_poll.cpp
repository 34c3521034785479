// The machine's polls as a chat loop makes them, without pause: the
// sysop's Alt state, the carrier, a local key, a caller's byte. With the
// argument "keywait", as the door's key wait makes them instead: carrier,
// line, key, a time slice given back, carrier again. Each key is echoed to
// the line and the local screen; ESC at the keyboard ends it.
// bench/idle_cpu.sh measures what this costs while nobody types.
#include "platform/machine.h"
#include "platform/serial.h"

#include <string>
#include <string_view>

using namespace morvan;

int main(int argc, char** argv) {
    MachineStart(argc, argv);
    int16_t word = 0;
    ComOpen(1, word, 0, 0, 0, 2, 1);
    ComWatchCarrier(1);
    const bool keyWait = argc > 1 && std::string_view(argv[1]) == "keywait";
    ScreenWrite(keyWait ? "key wait: ESC ends" : "chat: ESC ends", 1, 1, 0x0F);
    int16_t col = 1;
    for (;;) {
        if (keyWait) {
            if (ComCarrierLost() != 0) break;
            if (ComReady() == 0 && KeyPeek() == 0) {
                MultitaskerRelease();
                if (ComCarrierLost() != 0) break;
                continue;
            }
        } else {
            AltKeyUp();
            if (ComCarrierLost() != 0) break;
        }
        int16_t key = KeyRead();
        if (key == 27) break;
        if (key == 0 && ComReady() != 0) key = ComRead();
        if (key <= 0) continue;
        std::string text(1, static_cast<char>(key));
        ComSend(text);
        ScreenWrite(text, 3, col, 0x07);
        col = static_cast<int16_t>(col % 80 + 1);
    }
    ComClose();
    ProgramEnd(0);
}
