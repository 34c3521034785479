// A whole door on this library in few lines, to copy when starting one: it
// starts from the drop file the BBS named, greets the caller, and echoes
// what the caller types until Q is pressed or the call ends.
#include <morvan/morvan.h>

using namespace morvan;

#include <string>
#include <string_view>

namespace {

void Greet() {
    DoorCls();  // both screens, and the status line drawn afresh
    DoorColor(14, 0);
    DoorPrintLine("Hello " + Texts[TextCallerName] + ", this is the echo door.");
    DoorColor(7, 0);
    DoorPrintLine("Whatever you type comes back to you. Press Q to leave.");
    DoorNewLine(1);
}

// One key back to the caller. An extended local key (NUL and a scan code)
// and control bytes other than CR and BS are passed over.
void Echo(std::string_view key) {
    if (key.size() != 1) return;
    char byte = key[0];
    if (byte == '\r') {
        DoorNewLine(1);
    } else if (byte == '\b') {
        DoorBackspace(1);
    } else if (static_cast<unsigned char>(byte) >= ' ') {
        DoorPrint(key);
    }
}

}  // namespace

int main(int argc, char** argv) {
    MachineStart(argc, argv);  // the machine first: arguments, terminal, signals
    DoorStartup();             // the drop file, the door's tables, DoorInit
    Greet();
    for (;;) {
        // The wait that watches the carrier, inactivity, the time limit and
        // the sysop's Alt hot-keys; each of them may end the door inside it.
        KeyWait();
        std::string key = DoorInkey();
        if (key == "q" || key == "Q") break;
        Echo(key);
    }
    DoorNewLine(1);
    DoorPrintLine("Goodbye, " + Texts[TextCallerName] + ".");
    DoorExit();  // back to the BBS with status 0; it does not return
}
