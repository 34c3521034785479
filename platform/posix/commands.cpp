// Batch files and the sysop's shell, run through the command interpreter
// from an argument vector (never a command string), in a process group of
// their own that has the terminal while it runs.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace morvan {

namespace posix {

namespace {

constexpr int16_t NoticeTicks = 36;             // a notice stays about two seconds

struct ChildIo {
    int in = -1, out = -1, err = -1;
};

// The command's standard streams: the sysop's terminal, or without one
// nothing that could be the caller's line.
ChildIo ChooseIo() {
    ChildIo io;
    int terminal = SysopTerminalCommandFd();
    if (terminal >= 0) {
        io.in = io.out = io.err = terminal;
        return io;
    }
    int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    io.in = nothing;
    io.out = LineOwnsDescriptor(1) ? nothing : 1;
    io.err = LineOwnsDescriptor(2) ? nothing : 2;
    return io;
}

// Headless, a session of its own: no controlling terminal, so that not
// even /dev/tty leads to the caller's line when the BBS gave the door the
// caller's terminal as its own.
[[noreturn]] void StartChild(const std::vector<std::string>& args, const ChildIo& io, int errorPipe,
                             bool ownSession) {
    if (ownSession) setsid();
    else setpgid(0, 0);
    ChildSignalsDefault();
    // Through temporary numbers, so that no stream overwrites another first.
    int in = fcntl(io.in, F_DUPFD_CLOEXEC, 3), out = fcntl(io.out, F_DUPFD_CLOEXEC, 3),
        err = fcntl(io.err, F_DUPFD_CLOEXEC, 3);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    LineCloseInChild();
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    ExecFailed(errorPipe);
}

// One wait while a command runs, at most spanNs: the caller's bytes go
// into the receive buffer, the seat is served, signals are noted; the
// command's end (SIGCHLD) ends it. The terminal is the command's: the
// machine's wait leaves it alone meanwhile.
void CommandPoll(int64_t spanNs) { WaitOnce(MonoNs() + std::max<int64_t>(spanNs, NsPerMs)); }

// Waits for the command, passing on an ending signal to its whole group
// and to every other process the door has below it (an interactive
// shell's jobs each have a group of their own). At the end of the grace
// period that follows, whatever is left is killed, whether the leader is
// still there or not: a child that ignores the signal does not outlive
// the door. The caller's bytes go on
// into the receive buffer meanwhile.
// The sysop's shell also ends when the caller's line drops, as a modem's
// hang-up would end it.
void AwaitChild(pid_t pid, bool endWithCarrier) {
    int64_t killAt = INT64_MAX;
    bool leaderDone = false;
    bool hungUp = false;
    int endingSignal = SIGHUP;
    for (;;) {
        if (!leaderDone) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG | WUNTRACED);
            if (done == pid && WIFSTOPPED(status)) {
                kill(-pid, SIGCONT);  // no job control here to take a stopped job over
                continue;
            }
            leaderDone = done == pid || (done < 0 && errno != EINTR);
        }
        int sig = TakeForwardSignal();
        if (sig == 0 && endWithCarrier && !hungUp && ComCarrierLost() != 0) sig = SIGHUP;
        if (sig != 0) {
            hungUp = true;
            kill(-pid, sig);
            kill(-pid, SIGCONT);  // a stopped member must see it too
            killAt = std::min(killAt, MonoNs() + CommandGraceNs);
            endingSignal = sig;
        }
        if (leaderDone && killAt == INT64_MAX) return;
        if (killAt != INT64_MAX) {
            // Every descendant is told, once, those started since too; none
            // left ends the wait.
            // What ended the polls reap, all but the leader, which is this wait's.
            bool left = SignalDescendants(endingSignal) > 0;
            if (!left && kill(-pid, 0) != 0) return;
        }
        if (MonoNs() >= killAt) {
            kill(-pid, SIGKILL);
            SignalDescendants(SIGKILL);
            if (leaderDone) return;
        }
        // SIGCHLD wakes us for the leader; the rest of its group is looked at.
        int64_t span = std::min<int64_t>(killAt - MonoNs(), (leaderDone ? 20 : 1000) * NsPerMs);
        CommandPoll(span);
    }
}

// Runs args; 0 when it ran, else why it could not start.
int RunCommand(const std::vector<std::string>& args, bool shell) {
    SysopTerminalHandBack(shell);
    ChildIo io = ChooseIo();
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        int error = errno;
        if (io.in != SysopTerminalCommandFd()) close(io.in);
        SysopTerminalTakeBack();
        return error;
    }
    SetCommandGroup(-1);  // an ending signal from now on is the command's first
    const bool ownSession = SysopTerminalCommandFd() < 0;
    pid_t pid = fork();
    if (pid == 0) StartChild(args, io, errorPipe[1], ownSession);
    close(errorPipe[1]);
    if (io.in != SysopTerminalCommandFd()) close(io.in);
    int error = pid < 0 ? errno : 0;
    if (pid > 0) {
        if (!ownSession) setpgid(pid, pid);  // a leader already could not start a session
        SetCommandGroup(pid);
        if (!GiveTerminal(SysopTerminalCommandFd(), pid))
            MachineReport(std::string("the terminal could not be handed to the command: ") +
                          std::strerror(errno));
        error = ExecError(errorPipe[0]);
        AwaitChild(pid, shell);
        GiveTerminal(SysopTerminalCommandFd(), getpgrp());
    } else {
        close(errorPipe[0]);
    }
    SetCommandGroup(0);
    SysopTerminalTakeBack();
    return error;
}

void Notice(const std::string& text) {
    ConsolePrint(text);
    ConsolePrint("\r\n");
    TickWait(NoticeTicks);
}

// A batch file's or the shell's: the report for the log, the notice for
// whoever looks at the page.
void CommandFailed(const std::string& interpreter, const std::string& reason) {
    MachineReport("cannot run " + interpreter + ": " + reason);
    Notice("Cannot run " + interpreter + ": " + reason);
}

// Headless, the sysop at the node's seat runs the shell on the watcher's
// own terminal, and the door waits as for a shell of its own. A lost
// carrier or an ending signal ends the wait, and the door's ending then
// tells the watcher; the shell itself is the sysop's own process there
// and goes on until the sysop leaves it.
void AwaitWatcherShell() {
    if (!SeatShellStart()) return;  // nobody holds the keyboard to type at it
    SetCommandGroup(-1);  // an ending signal is held back as for a command
    while (SeatShellRunning()) {
        if (TakeForwardSignal() != 0 || ComCarrierLost() != 0) {
            SeatShellAbandon();
            break;
        }
        CommandPoll(1000 * NsPerMs);
    }
    SetCommandGroup(0);
    std::string failure = SeatShellFailure();
    if (size_t tab = failure.find('\t'); tab != std::string::npos)
        CommandFailed(failure.substr(0, tab), failure.substr(tab + 1));
}

}  // namespace
}  // namespace posix

void RunBatch(std::string_view name) {
    posix::MachinePoll();
    posix::LineFlush();
    std::string path = posix::ResolveDosName(name);
    if (path.empty() || FileExists(name) == 0) {
        MachineReport("batch file " + std::string(name) + " not found (drive C: is " +
                      posix::DosDriveDirectory('C') + ")");
        posix::Notice("Bad command or file name: " + std::string(name));
        return;
    }
    std::string interpreter = posix::Interpreter();
    posix::SeatDoing(posix::SeatActivity::BatchFile);
    int error = posix::RunCommand({interpreter, path}, false);
    posix::SeatDoing(posix::SeatActivity::Running);
    if (error) posix::CommandFailed(interpreter, std::strerror(error));
    posix::ServiceSignals();  // an ending that came meanwhile happens now
}

void RunShell() {
    posix::MachinePoll();
    posix::LineFlush();
    if (!posix::SysopTerminalActive()) {
        posix::AwaitWatcherShell();
        return;
    }
    std::string interpreter = posix::Interpreter();
    if (int error = posix::RunCommand({interpreter}, true))
        posix::CommandFailed(interpreter, std::strerror(error));
    // An ending that came meanwhile is the door's next poll's: the shell
    // returns first, as the door's own order has it.
}

}  // namespace morvan
