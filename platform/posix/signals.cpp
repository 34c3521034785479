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
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace posix {

namespace {

volatile sig_atomic_t Hangup = 0;
volatile sig_atomic_t Terminate = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t Arrived = 0;
volatile sig_atomic_t ForwardSignal = 0;
volatile sig_atomic_t CommandGroup = 0;

int WakeRead = -1, WakeWrite = -1;
void (*HangupHandler)() = nullptr;
void (*TerminateHandler)() = nullptr;
bool EndStarted = false;  // an end handler runs, or the program ends: no second one

constexpr int EndingSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP};
struct sigaction Previous[sizeof CrashSignals / sizeof CrashSignals[0]];
// Whose default is to end the process, sent from outside: the real-time
// signals come on top of these.
constexpr int FatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};

void Wake() {
    if (WakeWrite >= 0) {
        char byte = 1;
        ssize_t ignored = write(WakeWrite, &byte, 1);
        (void)ignored;
    }
}

// A command left running would keep the sysop's terminal and outlive the
// door: its group is hung up, and what is left of it after the grace is
// killed, as when the door ends it in the ordinary way.
void EndCommandAsync() {
    const pid_t group = CommandGroup;
    if (group <= 0) return;
    kill(-group, SIGHUP);
    kill(-group, SIGCONT);
    // MonoNs is clock_gettime alone, safe here.
    const int64_t killAt = MonoNs() + CommandGraceNs;
    while (MonoNs() < killAt) {
        waitpid(group, nullptr, WNOHANG);  // a leader done is no member any more
        if (kill(-group, 0) != 0) return;
        timespec step{0, 10 * NsPerMs};
        nanosleep(&step, nullptr);
    }
    kill(-group, SIGKILL);
}

// What a handler can still put right, with calls safe in it: the command's
// group, the seat's name, the terminal's and the line's modes.
void RestoreAsync() {
    EndCommandAsync();
    SeatRemoveAsync();
    ConsoleRestoreAsync();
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
    if (sig == SIGHUP) Hangup = 1;
    else Terminate = 1;
    if (CommandGroup != 0 && ForwardSignal == 0) ForwardSignal = sig;
    Arrived = 1;
    Wake();
    errno = saved;
}

void OnWake(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) Resized = 1;
    Arrived = 1;
    Wake();
    errno = saved;
}

void OnCrash(int sig) {
    RestoreAsync();  // SIGQUIT or SIGABRT from outside may come while a batch file runs
    // The previous disposition (a sanitizer's report, or the default)
    // takes the signal when it comes again.
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        if (CrashSignals[i] == sig) sigaction(sig, &Previous[i], nullptr);
    raise(sig);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
    sigaction(sig, &action, nullptr);
}

void DrainWake() {
    char buffer[64];
    while (WakeRead >= 0 && read(WakeRead, buffer, sizeof buffer) > 0) {}
}

void InstallFatal(int sig) {
    struct sigaction was{};
    sigaction(sig, nullptr, &was);
    if (was.sa_handler == SIG_IGN) return;  // the BBS asked us to ignore it
    Install(sig, DieBySignal);
}

}  // namespace

void SignalsStart() {
    int fds[2];
    if (WakeRead < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        WakeRead = fds[0];
        WakeWrite = fds[1];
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
        sigaction(CrashSignals[i], &action, &Previous[i]);
        sigaddset(&handled, CrashSignals[i]);
    }
    // A start with these blocked (inherited across exec) would leave the
    // door deaf to them; one already pending arrives now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void SignalsEnding() { EndStarted = true; }

int SignalFd() { return WakeRead; }

bool HangupSignalled() { return Hangup != 0; }

void SetCommandGroup(int pgid) {
    CommandGroup = pgid;
    if (pgid == 0) ForwardSignal = 0;
}

int TakeForwardSignal() {
    int sig = ForwardSignal;
    ForwardSignal = 0;
    return sig;
}

void ServiceSignals() {
    if (Arrived) {
        Arrived = 0;
        DrainWake();
        if (Resized) {
            Resized = 0;
            ConsoleResized();
        }
    }
    if (CommandGroup != 0 || EndStarted) return;  // a running command ends first
    // A line that merely drops is the door's to notice through the carrier,
    // where and when it watches it; only the BBS's signals end it here.
    if (!Hangup && !Terminate) return;
    void (*handler)() = Hangup ? HangupHandler : TerminateHandler;
    // An ending signal waits for the door's handlers (set once the line is
    // open). A poll before them means no call began: a failed start.
    if (!HangupHandler && !TerminateHandler) {
        EndStarted = true;
        MachineReport(std::string("ended by ") + (Hangup ? "SIGHUP" : "SIGTERM or SIGINT") +
                      " before the call began");
        ProgramEnd(1);
    }
    EndStarted = true;
    if (handler) handler();
    ProgramEnd(0);  // the door's handlers do not return
}

}  // namespace posix

void MachineSetEndHandlers(void (*hangup)(), void (*terminate)()) {
    posix::HangupHandler = hangup;
    posix::TerminateHandler = terminate;
}
