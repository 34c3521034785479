// Signals: the handlers only note what came and wake the machine's wait;
// the door's own end handlers then run from the next poll, never from the
// signal. Crashes put the terminal and the line back before they proceed.
#include "platform/posix/posix.h"
#include "platform/posix/seat.h"

#include "platform/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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
bool EndStarted = false;  // an end handler runs: no second one, no nesting

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction Previous[sizeof CrashSignals / sizeof CrashSignals[0]];

void Wake() {
    if (WakeWrite >= 0) {
        char byte = 1;
        ssize_t ignored = write(WakeWrite, &byte, 1);
        (void)ignored;
    }
}

[[noreturn]] void DieBySignal(int sig) {
    SeatRemoveAsync();
    ConsoleRestoreAsync();
    LineRestoreAsync();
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
    // Until the door has said how it ends, an ending signal ends at once.
    if (!HangupHandler && !TerminateHandler && CommandGroup == 0) DieBySignal(sig);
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
    SeatRemoveAsync();
    ConsoleRestoreAsync();
    LineRestoreAsync();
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

}  // namespace

void SignalsStart() {
    int fds[2];
    if (WakeRead < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        WakeRead = fds[0];
        WakeWrite = fds[1];
    }
    Install(SIGHUP, OnEnding);
    Install(SIGTERM, OnEnding);
    Install(SIGINT, OnEnding);
    Install(SIGWINCH, OnWake);
    Install(SIGCHLD, OnWake);
    signal(SIGPIPE, SIG_IGN);  // a closed peer shows as EPIPE instead
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i) {
        struct sigaction action{};
        action.sa_handler = OnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigaction(CrashSignals[i], &action, &Previous[i]);
    }
}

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
    EndStarted = true;
    if (handler) handler();
    ProgramEnd(0);  // a door without that handler still ends
}

}  // namespace posix

void MachineSetEndHandlers(void (*hangup)(), void (*terminate)()) {
    posix::HangupHandler = hangup;
    posix::TerminateHandler = terminate;
}
