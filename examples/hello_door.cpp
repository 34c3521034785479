// The smallest real door: start, greet, wait for a key, back to the BBS.
#include <morvan/morvan.h>

using namespace morvan;

int main(int argc, char** argv) {
    MachineStart(argc, argv);  // arguments, terminal, signals
    DoorStartup();             // the drop file, the line, both screens
    DoorPrintLine("Hello, " + Texts[TextCallerName] + "! Press any key.");
    KeyWait();                 // carrier, time, inactivity, sysop keys
    DoorInkey();
    DoorExit();                // status 0
}
