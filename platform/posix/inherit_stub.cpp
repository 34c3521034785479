// Stand-in until the real machine hands an inherited socket to the line;
// weak, so the real definition takes its place.
#include "platform/serial.h"

__attribute__((weak)) void ComInheritLine(int16_t, int32_t) {}
