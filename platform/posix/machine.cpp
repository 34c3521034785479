// The program's own life on the machine: its arguments, its reports and
// its end.
#include "platform/posix/posix.h"

#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Tail;
std::vector<std::string> Reports;  // written to stderr once the terminal is back

}  // namespace

void MachineStart(int argc, char** argv) {
    posix::ClockStart();
    posix::FilesStart();
    Tail.clear();
    for (int i = 1; i < argc; ++i) Tail += std::string(" ") + argv[i];
}

std::string CommandTail() { return Tail; }

void MachineReport(std::string_view message) { Reports.emplace_back(message); }

void ProgramEnd(int16_t status) {
    for (const std::string& report : Reports) std::fprintf(stderr, "morvan: %s\n", report.c_str());
    std::fflush(stderr);
    std::exit(status);
}
