// Whether the caller's terminal speaks RIPscrip, and the timed waits it is
// built from.
#pragma once

#include <cstdint>
#include <string>

namespace morvan {

// Asks the caller for Enter, sends the RIPscrip query and gives 1 when the
// terminal answers "RIP", else 0. Whatever else came in, before the
// query or after its answer, is discarded. May end the door.
int16_t DetectRip();
// Waits up to `ticks` timer ticks for a local key or a byte from the line
// (both stay where they are): 1 as soon as there is one, else 0. Polls
// the sysop's keys, so it may end the door.
int16_t InputWait(int16_t ticks);
// Up to `count` bytes from the line, each waited for about half a second;
// it stops at the first that does not come. May end the door.
std::string LineCollect(int16_t count);

}  // namespace morvan
