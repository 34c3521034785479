// The machine's part of the sysop's shell, driven the way the door drives
// it: a banner on the page, the cursor on row 11, the shell; afterwards
// what the caller typed meanwhile and whether the line is still there.
// A key ends it. tests/posix/e2e_machine.py plays sysop and caller.
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/video.h"

#include <cstdio>
#include <string>

using namespace morvan;

namespace {

[[noreturn]] void Ended() {
    if (std::FILE* note = std::fopen("ended.txt", "w")) {
        std::fputs("end handler\n", note);
        std::fclose(note);
    }
    ProgramEnd(3);
}

}  // namespace

int main(int argc, char** argv) {
    MachineStart(argc, argv);
    MachineSetEndHandlers(Ended, Ended);
    int16_t word = 0;
    ComOpen(1, word, 0, 0, 0, 2, 0);
    ComWatchCarrier(1);
    ScreenWrite("The sysop has shelled out", 2, 1, 0x0F);
    ScreenWrite("the status row", 25, 1, 0x70);
    VideoSetCursor(10, 0);
    RunShell();
    std::string got;
    while (ComReady() != 0) got.push_back(static_cast<char>(ComRead()));
    ScreenWrite("back; received: " + got, 1, 1, 0x0F);
    ScreenWrite(ComCarrierLost() != 0 ? "carrier lost" : "carrier here", 3, 1, 0x0F);
    while (KeyRead() == 0) MultitaskerRelease();
    ProgramEnd(0);
}
