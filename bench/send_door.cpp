// The door that send_speed drives: it starts from its drop file like
// any door, says READY, and at the caller's first key shows the file named
// by MORVAN_SEND_FILE with ShowFile (the header, the display-file rule,
// 12-byte pieces with a key check after each), says DONE, waits for one
// more key and ends.
#include "door/door.h"
#include "door/extras/display.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <cstdlib>

using namespace morvan;

int main(int argc, char** argv) {
    MachineStart(argc, argv);
    const char* name = std::getenv("MORVAN_SEND_FILE");
    if (!name || FileExists(name) == 0) {
        MachineReport("MORVAN_SEND_FILE names no file to show");
        ProgramEnd(1);
    }
    DoorStartup();
    DoorPrint("READY.");
    KeyWait();
    DoorInkey();
    ShowFile(name, 1);
    DoorPrint("DONE.");
    KeyWait();
    DoorInkey();
    DoorExit();
}
