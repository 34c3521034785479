// The test machine's call log and call view: the lines the door had
// written, and the door's description of the call as a watcher would get it.
#pragma once

#include "platform/calllog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvan {

namespace test {

extern std::vector<std::string> LogLines;  // one per ProgramEnd, unstamped
void CallLogAtEnd(int16_t status);
bool CallViewNow(CallView& view);  // false until the door described the call
void CallLogReset();

}  // namespace test

}  // namespace morvan
