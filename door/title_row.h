// The title row (text 24) as start-up builds it and SetDoorTitle rewrites
// its name: one layout for both.
#pragma once

#include <cstddef>

namespace morvan {

inline constexpr size_t TitleWidth = 80;
inline constexpr size_t TitleLabelsAt = 65;  // column 66: the terminal mode's label, then the host's

}  // namespace morvan
