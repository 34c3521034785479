// The test machine's call log: what the door registered, and each line it
// gave at the program's end.
#include "tests/machine/calllog_machine.h"

namespace morvan {

namespace test {

std::vector<std::string> LogLines;

namespace {

std::string (*LogLine)(int16_t) = nullptr;
CallView (*View)() = nullptr;

}  // namespace

void CallLogAtEnd(int16_t status) {
    if (LogLine) LogLines.push_back(LogLine(status));
}

bool CallViewNow(CallView& view) {
    if (!View) return false;
    view = View();
    return true;
}

void CallLogReset() {
    LogLines.clear();
    LogLine = nullptr;
    View = nullptr;
}

}  // namespace test

void MachineSetCallReport(std::string (*logLine)(int16_t status), CallView (*view)()) {
    test::LogLine = logLine;
    test::View = view;
}

}  // namespace morvan
