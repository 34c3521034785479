// The sysop's graphics setting, for BBSes whose drop file says the wrong
// mode (ENiGMA½ writes 2, AVATAR, for its ANSI callers).
#include "startup/startup.h"

#include "platform/machine.h"

#include <array>

namespace morvan {

namespace {

struct GraphicsName {
    std::string_view name;  // in capitals: the setting is matched in any case
    std::string_view mode;
};

constexpr std::array<GraphicsName, 3> GraphicsNames{{
    {"PLAIN", "0"},
    {"ANSI", "1"},
    {"AVATAR", "2"},
}};

}  // namespace

std::string GraphicsOverride() {
    std::string setting = GraphicsSetting();
    if (setting.empty()) return "";
    std::string upper = UpperText(setting);
    for (const GraphicsName& g : GraphicsNames)
        if (upper == g.name) return std::string(g.mode);
    StartupFail("ERROR: MORVAN_GRAPHICS is \"" + setting + "\", not plain, ansi or avatar");
}

}  // namespace morvan
