// The real program's entry point.
#include "menu/menu.h"

#include "platform/machine.h"

int main(int argc, char** argv) {
    MachineStart(argc, argv);
    MorvanMain();
}
