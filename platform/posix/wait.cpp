// Where the machine waits: one poll() over a table of sources (the signal
// pipe, the keyboard, the line), with the deadline of whatever is due next.
// A source is read only when a poll said it has something, so a door that
// waits costs a few system calls a tick. Nothing spins.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace posix {

namespace {

int KeyboardPollFd() { return KeyboardPollable() ? ConsoleFd() : -1; }
void KeyboardRead() { KeyboardPump(true); }

struct PollSource {
    int (*fd)();     // what to poll now, -1 for nothing
    void (*take)();  // reads what the descriptor has, or writes what waits for it
    bool input;      // what it brings ends a wait for input
    short events;
};

// The sysop's terminal taking more ends a wait for input too, so that a
// frame held back for it goes on at once.
constexpr PollSource Sources[] = {
    {SignalFd, ServiceSignals, false, POLLIN},
    {KeyboardPollFd, KeyboardRead, true, POLLIN},
    {LinePollFd, LinePump, true, POLLIN},
    {PresenterPollFd, PresenterSend, true, POLLOUT},
};
constexpr size_t SourceCount = sizeof Sources / sizeof Sources[0];

// Key polls that find nothing this many times in a row begin to yield, so
// a door polling in a tight loop idles; input ends a yield at once.
constexpr int MissesBeforeYield = 8;
// A poll this recent still tells what is ready: polls in a tight loop
// share one system call.
constexpr int64_t FreshNs = NsPerMs;
constexpr int64_t PollErrorPauseNs = 10 * NsPerMs;

// Room in one poll for the fixed sources and a seat's listener and watchers.
constexpr int PollRoom = 16;

int Misses = 0;
bool SeatInput = false;  // a watcher's keys came, or the keyboard's holder left
bool Quiet[SourceCount] = {};     // the last poll found nothing, and nothing since
bool Reported[SourceCount] = {};  // the last poll found something: new input
bool EscapeDue = false;                        // a lone ESC's delay ran out
int64_t PolledAt = INT64_MIN / 2;
bool PollErrorTold = false;

// Polls every source for at most timeoutMs; marks what has something. When
// poll failed (told once) every source is to be read.
void PollSources(int timeoutMs) {
    pollfd fds[PollRoom];
    size_t where[SourceCount];
    nfds_t count = 0;
    for (size_t i = 0; i < SourceCount; ++i) {
        int fd = Sources[i].fd();
        if (fd < 0) continue;
        where[count] = i;
        fds[count++] = {fd, Sources[i].events, 0};
    }
    const nfds_t sources = count;
    count += static_cast<nfds_t>(SeatPollFds(fds + count, PollRoom - static_cast<int>(count)));
    int ready = MachinePollFds(fds, count, timeoutMs);
    PolledAt = MonoNs();
    if (ready < 0) {
        std::fill(std::begin(Quiet), std::end(Quiet), false);
        return;
    }
    if (SeatWaited(fds + sources, static_cast<int>(count - sources))) SeatInput = true;
    count = sources;
    for (nfds_t j = 0; j < count; ++j)
        if (fds[j].revents != 0) {
            Quiet[where[j]] = false;
            Reported[where[j]] = true;
        }
}

// Reads every source not known to be quiet; true when new input came.
bool TakeReady() {
    bool input = EscapeDue || SeatInput;
    EscapeDue = SeatInput = false;
    for (size_t i = 0; i < SourceCount; ++i) {
        if (Quiet[i]) continue;
        input = input || (Reported[i] && Sources[i].input);
        Quiet[i] = true;
        Reported[i] = false;
        Sources[i].take();
    }
    KeyboardPump(false);  // a lone ESC whose delay is over becomes a key
    return input;
}

int TimeoutMs(int64_t spanNs) {
    spanNs = std::max<int64_t>(spanNs, 0);
    return static_cast<int>(std::min<int64_t>((spanNs + NsPerMs - 1) / NsPerMs, 1000));
}

}  // namespace

int MachinePollFds(pollfd* fds, nfds_t count, int timeoutMs) {
    int ready = poll(fds, count, timeoutMs);
    if (ready >= 0 || errno == EINTR) return std::max(ready, 0);
    if (!PollErrorTold) {
        PollErrorTold = true;
        MachineReport(std::string("waiting failed: ") + std::strerror(errno));
    }
    // Without poll the wait goes on in short sleeps, looking at everything.
    int64_t pause = std::min<int64_t>(PollErrorPauseNs, int64_t{timeoutMs} * NsPerMs);
    timespec span{0, static_cast<long>(std::max<int64_t>(pause, 0))};
    nanosleep(&span, nullptr);
    return -1;
}

void MachinePoll() {
    LineFlushDue();
    ServiceSignals();
    Present(false);
    if (MonoNs() - PolledAt >= FreshNs) PollSources(0);
    TakeReady();
    SeatPump(false);
}

void WaitUntil(int64_t deadline, bool stopOnInput) {
    LineFlush();
    for (;;) {
        ServiceSignals();
        Present(false);
        if (TakeReady() && stopOnInput) return;
        int64_t now = MonoNs();
        if (now >= deadline) return;
        int64_t wake = std::min({deadline, PresentDue(), KeyboardDeadline(), SeatDue()});
        PollSources(TimeoutMs(wake - now));
        if (KeyboardDeadline() <= MonoNs()) EscapeDue = true;
    }
}

void SleepUntil(int64_t deadline) { WaitUntil(deadline, false); }

void KeyMissed() {
    if (Misses < MissesBeforeYield) ++Misses;
    if (Misses < MissesBeforeYield) return;
    // Until the next tick: before it nothing the door can see changes but
    // input, which ends the yield at once.
    WaitUntil(TickDeadline(TickIndex() + 1), true);
}

void KeyFound() { Misses = 0; }

}  // namespace posix

void MultitaskerRelease() {
    posix::KeyFound();  // the door waits here itself: no extra yield after
    posix::WaitUntil(posix::TickDeadline(posix::TickIndex() + 1), true);
}
