// The local terminal emulator (being written).
#include "door/terminal/local.h"

LocalScreen Local;
