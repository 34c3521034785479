// The caller's terminal mode as the output routines tell it apart.
#pragma once

#include "door/door.h"

namespace morvan {

enum class Graphics { Plain, Ansi, Avatar };

// A level below 0 has no form of its own: the caller gets plain text.
inline Graphics OutputMode() {
    if (State.GraphicsLevel <= 0) return Graphics::Plain;
    return State.GraphicsLevel == 1 ? Graphics::Ansi : Graphics::Avatar;
}

}  // namespace morvan
