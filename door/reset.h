// The door's records as at program start, for tests that run many doors
// in one process; a door never needs it, so it is not installed.
#pragma once

namespace morvan {

void DoorReset();

}  // namespace morvan
