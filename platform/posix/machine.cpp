// The program's own life on the machine: its start, its arguments, the
// interrupt services the door asks for, its reports and its end.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

namespace {

// The program's life: what it was given and what it has to say.
struct ProgramRecord {
    std::string tail;
    std::vector<std::string> reports;  // told to the sysop once the terminal is back
    bool ending = false;
    std::vector<int> openAtStart;  // sorted; empty until MachineStart looked
    bool lookedAtStart = false;
};

ProgramRecord Program;

// What the BBS handed over, before the door opens anything of its own.
void RecordOpenDescriptors() {
    Program.lookedAtStart = true;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        constexpr int Probed = 1024;
        for (int fd = 0; fd < Probed; ++fd)
            if (fcntl(fd, F_GETFD) != -1) Program.openAtStart.push_back(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        int fd = -1;
        auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (failure == std::errc() && end == name.data() + name.size() && fd != dirfd(dir))
            Program.openAtStart.push_back(fd);
    }
    closedir(dir);
    std::sort(Program.openAtStart.begin(), Program.openAtStart.end());
}

constexpr uint16_t CarryFlag = 0x0001;

// What a watcher is told of why the door ended, by the call log's word for
// it; an ordinary end (the menu's Enter, the door's own exit) needs none.
struct EndingSaid {
    std::string_view logged, said;
};
constexpr EndingSaid EndingsSaid[] = {
    {"carrier-loss", "the caller hung up"},
    {"time-limit", "the caller's time ran out"},
    {"inactivity", "the caller was idle too long"},
    {"hang-up-key", "the sysop hung up"},
    {"exit-key", "the sysop ended it"},
    {"signal", "by a signal"},
};

std::string EndingReason(int16_t status) {
    CallView view;
    if (posix::CallViewNow(view))
        for (const EndingSaid& ending : EndingsSaid)
            if (ending.logged == view.ended) return std::string(ending.said);
    return status != 0 ? "exit status " + std::to_string(status) : std::string();
}

// Whatever way the program leaves, the sysop gets the terminal back.
void Restore(std::string_view why) {
    posix::SeatClose(why);
    posix::SysopTerminalRestore();
    ComClose();
}

void RestoreAtExit() { Restore({}); }

void FossilCall(const Registers& in, Registers& out) {
    int16_t port = static_cast<int16_t>(in.dx + 1);
    switch (in.ax & 0xFF00) {  // the function, in AH
    case FossilInit:  // only a descriptor line has a driver behind it
        if (posix::FossilPort(port)) out.ax = FossilSignature;
        break;
    case FossilPurgeOutput:
        posix::LinePurgeOutput();
        break;
    case FossilPurgeInput:
        ComPurge();
        break;
    default:
        break;
    }
}

void DosCall(const Registers& in, Registers& out) {
    if ((in.ax >> 8) == 0x2B && in.ax != 0x2B05) {
        out.ax = static_cast<uint16_t>(in.ax | 0x00FF);  // an invalid date: no DESQview
        out.bx = 0;
    }
}

}  // namespace

void MachineStart(int argc, char** argv) {
    RecordOpenDescriptors();
    posix::SignalsStart();  // first: an ending signal from now on is the door's
    posix::ClockStart();
    posix::FilesStart();
    posix::SysopTerminalAllow();
    std::atexit(RestoreAtExit);
    Program.tail = posix::CommandTailOf(argc, argv);
}

// DOS ends the tail at its CR: a door script saved with CR LF line ends
// must not leave a CR (or LF) on the drop file's name.
std::string posix::CommandTailOf(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
    while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.pop_back();
    return tail;
}

std::string CommandTail() { return Program.tail; }

// The pieces tested alone never ran MachineStart: there every descriptor
// counts as handed over.
bool posix::OpenWhenStarted(int fd) {
    const std::vector<int>& open = Program.openAtStart;
    return !Program.lookedAtStart || std::binary_search(open.begin(), open.end(), fd);
}

const std::vector<std::string>& posix::ReportsSoFar() { return Program.reports; }

std::string posix::MessagePrefix() { return std::string(program_invocation_short_name) + ": "; }

int16_t VideoAdapter() { return 9; }  // a colour adapter

int16_t MultitaskerDetect() { return 0; }

// Headless, a watcher holding the keyboard is the sysop at the console.
int16_t ConsolePresent() { return posix::SysopTerminalActive() || posix::SeatKeyboardHeld() ? 1 : 0; }

void ConsolePrompt(int16_t waiting) {
    if (waiting == 0) {
        posix::SeatDoing(posix::SeatActivity::Running);
        return;
    }
    posix::LineFlush();  // the caller sees the screen before the door waits at a prompt
    if (posix::SysopTerminalActive()) return;
    posix::SeatDoing(posix::SeatActivity::AtPrompt);
    posix::SeatPump(true);  // a watcher who sat down or left just now counts
}

void IntCallX(int16_t interrupt, const Registers& in, Registers& out) {
    out = in;
    if (interrupt == FossilInterrupt) FossilCall(in, out);
    else if (interrupt == DosInterrupt) DosCall(in, out);
    else out.flags |= CarryFlag;  // nothing answers
}

void MachineReport(std::string_view message) { Program.reports.emplace_back(message); }

void ProgramEnd(int16_t status) {
    if (!Program.ending) {
        Program.ending = true;
        // The last output may wait for the line a while: a SIGTERM then
        // must not start a second ending that loses this one's status,
        // reports and call log line.
        posix::SignalsEnding();
        // A program that ends before it ever showed its screen (a start-up
        // error) does not take the terminal over just to give it back.
        if (posix::SysopTerminalDecided()) posix::Present(true);
        Restore(EndingReason(status));
        for (const std::string& report : Program.reports) posix::TellSysop(report);
        posix::CallLogWrite(status);
    }
    std::exit(status);
}

}  // namespace morvan
