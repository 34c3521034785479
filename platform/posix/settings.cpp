// The sysop's settings that the door itself interprets, handed over from
// the environment as they stand.
#include "platform/machine.h"

#include <cstdlib>

namespace morvan {

std::string GraphicsSetting() {
    const char* value = std::getenv("MORVAN_GRAPHICS");
    return value ? value : "";
}

}  // namespace morvan
