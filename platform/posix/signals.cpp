// Signals: the handlers only note what came and wake the machine's wait;
// the door's own end handlers then run from the next poll, never from the
// signal. An ending signal that comes before the door has said how it ends
// waits for that. Crashes and every other signal that would end the
// process put the terminal and the line back before they proceed.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvan {

namespace posix {

namespace {

constexpr int EndingSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP};

// What the signals left and whom the door's end goes to; the handlers
// write the volatile part.
struct SignalRecord {
    volatile sig_atomic_t hangup = 0;
    volatile sig_atomic_t terminate = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t arrived = 0;
    volatile sig_atomic_t forwardSignal = 0;
    volatile sig_atomic_t commandGroup = 0;
    volatile sig_atomic_t childEnded = 0;  // SIGCHLD came: something may wait to be reaped
    int wakeRead = -1, wakeWrite = -1;
    void (*hangupHandler)() = nullptr;
    void (*terminateHandler)() = nullptr;
    bool endStarted = false;  // an end handler runs, or the program ends: no second one
    struct sigaction previous[sizeof CrashSignals / sizeof CrashSignals[0]] = {};
};

SignalRecord Signals;

// Whose default is to end the process, sent from outside: the real-time
// signals come on top of these.
constexpr int FatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};

void Wake() {
    if (Signals.wakeWrite >= 0) {
        char byte = 1;
        ssize_t ignored = write(Signals.wakeWrite, &byte, 1);
        (void)ignored;
    }
}

// ---- Descendants: every process the door started, or that was left to
// it (it is their subreaper), whatever group or session they moved to.
// Found by walking /proc with system calls alone, so that a signal's
// handler may do it too.

constexpr size_t MaxProcesses = 32768;
constexpr size_t MaxDescendants = 1024;
// The last walk's processes, and whom the door has told to end.
struct DescendantRecord {
    pid_t pids[MaxProcesses];
    pid_t parents[MaxProcesses];
    pid_t found[MaxDescendants];
    pid_t told[MaxDescendants];  // already given the ending signal
    size_t toldCount = 0;
};

DescendantRecord Family;

// What a process's stat line says after its name: its state letter, its
// parent and its process group. False when it is gone.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0, group = 0;
};

// The number at text, and past the blank after it.
pid_t StatNumber(const char*& text, const char* end) {
    pid_t value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    if (text < end) ++text;
    return value;
}

bool ReadStat(const char* name, ProcessStat& stat) {
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = name; *c && at < sizeof path - 6; ++c) path[at++] = *c;
    for (const char* c = "/stat"; *c; ++c) path[at++] = *c;
    path[at] = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    const char* const end = text + got;
    const char* close = nullptr;  // the command may hold ')' itself: the last one
    for (const char* c = text; c < end; ++c)
        if (*c == ')') close = c;
    if (!close || close + 4 >= end) return false;
    stat.state = close[2];
    const char* field = close + 4;
    stat.parent = StatNumber(field, end);
    stat.group = StatNumber(field, end);
    return true;
}

// The parent of process pid, or -1 when it is gone or a zombie (dead
// already: nothing left to signal).
pid_t ParentOf(const char* name) {
    ProcessStat stat;
    return ReadStat(name, stat) && stat.state != 'Z' ? stat.parent : -1;
}

// Every live process and its parent; how many.
size_t ScanProcesses() {
    int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    size_t count = 0;
    alignas(8) char buffer[8192];
    for (;;) {
        long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const char* entry = buffer + at;
            unsigned short length;
            __builtin_memcpy(&length, entry + 16, sizeof length);  // d_reclen
            const char* name = entry + 19;                         // d_name
            at += length;
            pid_t pid = 0;
            for (const char* c = name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    pid = 0;
                    break;
                }
                pid = pid * 10 + (*c - '0');
            }
            if (pid <= 0 || count == MaxProcesses) continue;
            pid_t parent = ParentOf(name);
            if (parent < 0) continue;
            Family.pids[count] = pid;
            Family.parents[count++] = parent;
        }
    }
    close(dir);
    return count;
}

// The live descendants of the door, into Family.found; how many.
size_t FindDescendants() {
    size_t processes = ScanProcesses();
    size_t found = 0;
    const pid_t self = getpid();
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < processes; ++i) {
            if (Family.pids[i] == 0) continue;
            bool child = Family.parents[i] == self;
            for (size_t d = 0; !child && d < found; ++d) child = Family.parents[i] == Family.found[d];
            if (!child || found == MaxDescendants) continue;
            Family.found[found++] = Family.pids[i];
            Family.pids[i] = 0;  // taken
            more = true;
        }
    }
    return found;
}

bool WasTold(pid_t pid) {
    for (size_t i = 0; i < Family.toldCount; ++i)
        if (Family.told[i] == pid) return true;
    return false;
}

void ReapAll() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
}

// A command left running would keep the sysop's terminal and outlive the
// door: its group is hung up, and what is left of it after the grace is
// killed, as when the door ends it in the ordinary way.
void EndCommandAsync() {
    const pid_t group = Signals.commandGroup;
    if (group > 0) {
        kill(-group, SIGHUP);
        kill(-group, SIGCONT);
    }
    EndDescendants(SIGHUP);
}

}  // namespace

size_t SignalDescendants(int sig) {
    size_t found = FindDescendants();
    for (size_t i = 0; i < found; ++i) {
        const pid_t pid = Family.found[i];
        if (sig != SIGKILL && WasTold(pid)) continue;
        kill(pid, sig);
        if (sig != SIGKILL) kill(pid, SIGCONT);  // a stopped one must see it too
        if (sig != SIGKILL && Family.toldCount < MaxDescendants) Family.told[Family.toldCount++] = pid;
    }
    return found;
}

void EndDescendants(int sig) {
    // MonoNs is clock_gettime alone, safe in a handler.
    const int64_t killAt = MonoNs() + CommandGraceNs;
    while (SignalDescendants(sig) > 0) {
        if (MonoNs() >= killAt) {
            for (int round = 0; round < 50 && SignalDescendants(SIGKILL) > 0; ++round) {
                timespec step{0, 10 * NsPerMs};
                nanosleep(&step, nullptr);
                ReapAll();
            }
            break;
        }
        timespec step{0, 10 * NsPerMs};
        nanosleep(&step, nullptr);
        ReapAll();
    }
    ReapAll();
}

namespace {

void EndLeftovers() { EndDescendants(SIGHUP); }

// What a handler can still put right, with calls safe in it: the command's
// group, the seat's name, the terminal's and the line's modes.
void RestoreAsync() {
    EndCommandAsync();
    SeatRemoveAsync();
    SysopTerminalRestoreAsync();
    LineRestoreAsync();
}

[[noreturn]] void DieBySignal(int sig) {
    RestoreAsync();
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // it is blocked while handled
    raise(sig);
    _exit(128 + sig);
}

void OnEnding(int sig) {
    int saved = errno;
    if (sig == SIGHUP) Signals.hangup = 1;
    else Signals.terminate = 1;
    if (Signals.commandGroup != 0 && Signals.forwardSignal == 0) Signals.forwardSignal = sig;
    Signals.arrived = 1;
    Wake();
    errno = saved;
}

void OnWake(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) Signals.resized = 1;
    if (sig == SIGCHLD) Signals.childEnded = 1;
    Signals.arrived = 1;
    Wake();
    errno = saved;
}

void OnCrash(int sig) {
    RestoreAsync();  // SIGQUIT or SIGABRT from outside may come while a batch file runs
    // The previous disposition (a sanitizer's report, or the default)
    // takes the signal when it comes again.
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        if (CrashSignals[i] == sig) sigaction(sig, &Signals.previous[i], nullptr);
    raise(sig);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
    sigaction(sig, &action, nullptr);
}

// What the door adopted (a job whose parent ended) is reaped as it ends,
// not left a zombie until the next command's grace or the door's end. Only
// a child outside the door's own process group is: commands run in groups
// (or sessions) of their own, and so does whatever they leave behind,
// while what the door program forks itself (a door's popen) stays in its
// group for its own wait. A running command's own process is its wait's,
// which wants its status.
void ReapAdopted() {
    if (!Signals.childEnded) return;
    Signals.childEnded = 0;
    const pid_t self = getpid(), ownGroup = getpgrp();
    const std::string path = "/proc/" + std::to_string(self) + "/task/" + std::to_string(self) + "/children";
    std::FILE* list = std::fopen(path.c_str(), "re");
    if (!list) return;  // a kernel without the list: the door's end reaps them
    for (int pid = 0; std::fscanf(list, "%d", &pid) == 1;) {
        ProcessStat stat;
        if (pid == Signals.commandGroup || !ReadStat(std::to_string(pid).c_str(), stat)) continue;
        if (stat.state == 'Z' && stat.group != ownGroup) waitpid(pid, nullptr, WNOHANG);
    }
    std::fclose(list);
}

void DrainWake() {
    char buffer[64];
    while (Signals.wakeRead >= 0 && read(Signals.wakeRead, buffer, sizeof buffer) > 0) {}
}

void InstallFatal(int sig) {
    struct sigaction was{};
    sigaction(sig, nullptr, &was);
    if (was.sa_handler == SIG_IGN) return;  // the BBS asked us to ignore it
    Install(sig, DieBySignal);
}

}  // namespace

void SignalsStart() {
    static bool adopting = false;
    if (!adopting) {
        adopting = true;
        // What the door's commands leave behind becomes the door's, and so
        // is ended with it; at the program's end, after the terminal and
        // the line are back.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::atexit(EndLeftovers);
    }
    int fds[2];
    if (Signals.wakeRead < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        Signals.wakeRead = fds[0];
        Signals.wakeWrite = fds[1];
    }
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : EndingSignals) {
        Install(sig, OnEnding);
        sigaddset(&handled, sig);
    }
    for (int sig : FatalSignals) {
        InstallFatal(sig);
        sigaddset(&handled, sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        InstallFatal(sig);
        sigaddset(&handled, sig);
    }
    Install(SIGWINCH, OnWake);
    Install(SIGCHLD, OnWake);
    signal(SIGPIPE, SIG_IGN);  // a closed peer shows as EPIPE instead
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i) {
        struct sigaction action{};
        action.sa_handler = OnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigaction(CrashSignals[i], &action, &Signals.previous[i]);
        sigaddset(&handled, CrashSignals[i]);
    }
    // A start with these blocked (inherited across exec) would leave the
    // door deaf to them; one already pending arrives now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void SignalsEnding() { Signals.endStarted = true; }

bool SignalsEnded() { return Signals.endStarted; }

int SignalFd() { return Signals.wakeRead; }

bool HangupSignalled() { return Signals.hangup != 0; }

void SetCommandGroup(int pgid) {
    Signals.commandGroup = pgid;
    if (pgid == 0) Signals.forwardSignal = 0;
}

int TakeForwardSignal() {
    int sig = Signals.forwardSignal;
    Signals.forwardSignal = 0;
    return sig;
}

namespace {

// What the wake-up signals left, and the door's end an ending signal asks
// for: kept out of ServiceSignals's own code, which a display runs after
// every piece and which is then a few loads.
[[gnu::noinline]] void TakeArrived() {
    Signals.arrived = 0;
    DrainWake();
    if (Signals.resized) {
        Signals.resized = 0;
        SysopTerminalResized();
    }
    ReapAdopted();
}

[[noreturn, gnu::noinline]] void EndForSignal() {
    void (*handler)() = Signals.hangup ? Signals.hangupHandler : Signals.terminateHandler;
    // An ending signal waits for the door's handlers (set once the line is
    // open). A poll before them means no call began: a failed start.
    if (!Signals.hangupHandler && !Signals.terminateHandler) {
        Signals.endStarted = true;
        MachineReport(std::string("ended by ") + (Signals.hangup ? "SIGHUP" : "SIGTERM or SIGINT") +
                      " before the call began");
        ProgramEnd(1);
    }
    Signals.endStarted = true;
    if (handler) handler();
    ProgramEnd(0);  // the door's handlers do not return
}

}  // namespace

void ServiceSignals() {
    if (Signals.arrived) TakeArrived();
    if (Signals.commandGroup != 0 || Signals.endStarted) return;  // a running command ends first
    // A line that merely drops is the door's to notice through the carrier,
    // where and when it watches it; only the BBS's signals end it here.
    if (Signals.hangup || Signals.terminate) EndForSignal();
}

}  // namespace posix

void MachineSetEndHandlers(void (*hangup)(), void (*terminate)()) {
    posix::Signals.hangupHandler = hangup;
    posix::Signals.terminateHandler = terminate;
}

}  // namespace morvan
