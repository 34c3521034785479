// The program's run from the command line to the end of the menu.
#include "menu/menu.h"

#include "startup/startup.h"

namespace morvan {

void MorvanMain() {
    DoorStartup();
    MenuRun();
}

}  // namespace morvan
