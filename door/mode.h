// The caller's terminal mode as the output routines tell it apart, the
// width they centre in, and ANSI's cursor move they build.
#pragma once

#include "door/door.h"
#include "platform/video.h"

#include <string>

namespace morvan {

enum class Graphics { Plain, Ansi, Avatar };

inline constexpr int CallerWidth = TextCols;  // the local screen mirrors the caller's

// A level below 0 has no form of its own: the caller gets plain text.
inline Graphics OutputMode() {
    if (State.GraphicsLevel <= 0) return Graphics::Plain;
    return State.GraphicsLevel == 1 ? Graphics::Ansi : Graphics::Avatar;
}

// ESC [ count final: A up, B down, C right, D left. A count of 0 moves by
// one, as no count does.
inline std::string AnsiMove(int32_t count, char final) { return "\x1b[" + NumText(count) + final; }

}  // namespace morvan
