// Stand-ins for the machine where only the emulator runs (the renderer,
// the fuzzer, the benchmarks): nothing here has a line or a keyboard.
#include "platform/serial.h"

void ComSetDtr(int16_t) {}
