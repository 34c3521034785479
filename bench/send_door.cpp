// The door that send_speed drives: it starts from its drop file like
// any door, says READY, and at the caller's first key shows the file named
// by MORVAN_SEND_FILE in 12-byte DoorPrint pieces, the way a text display
// sends a file. Then it waits for one more key and ends.
#include "door/door.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    MachineStart(argc, argv);
    const char* name = std::getenv("MORVAN_SEND_FILE");
    std::string file;
    if (!name || !FileRead(name, file)) {
        MachineReport("MORVAN_SEND_FILE names no file to show");
        ProgramEnd(1);
    }
    DoorStartup();
    DoorPrint("READY.");
    KeyWait();
    DoorInkey();
    std::string_view text = file;
    for (size_t at = 0; at < text.size(); at += 12) DoorPrint(text.substr(at, 12));
    KeyWait();
    DoorInkey();
    DoorExit();
}
