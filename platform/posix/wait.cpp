// Where the machine waits, and the only place it polls: one poll() over a
// table of sources (the signal pipe, the keyboard, the line, the sysop's
// terminal while output waits for it, a seat's descriptors), and what a
// wait adds (the line taking output), with the deadline of whatever is due
// next. A source is read only when a poll said it has something, so a door
// that waits costs one system call a tick. Nothing spins.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace morvan {

namespace posix {

namespace {

int KeyboardPollFd() { return KeyboardPollable() ? ConsoleFd() : -1; }

struct PollSource {
    int (*fd)();     // what to poll now, -1 for nothing
    void (*take)();  // reads what the descriptor has, or writes what waits for it
    bool input;      // what it brings ends a wait for input
    short (*events)();
};

short Readable() { return POLLIN; }
short Writable() { return POLLOUT; }

// The sysop's terminal taking more ends a wait for input too, so that a
// frame held back for it goes on at once.
constexpr PollSource Sources[] = {
    {SignalFd, ServiceSignals, false, Readable},
    {KeyboardPollFd, KeyboardRead, true, Readable},
    {LinePollFd, LinePump, true, LinePollEvents},
    {PresenterPollFd, PresenterSend, true, Writable},
};
constexpr size_t SourceCount = sizeof Sources / sizeof Sources[0];
constexpr size_t LineSource = 2;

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
bool PollHeld = false;  // MachineHoldPoll: the last poll answers
int64_t LookedAt = INT64_MIN / 4;  // the last poll was a look's, made then
bool LookedQuiet = false;           // and it found nothing on the line
int64_t TakenAt = 0;     // the clock as the last MachinePoll read it
bool TimeTaken = false;  // and nothing has waited since

// Polls every source, and extra (when given) for its events, for at most
// timeoutMs; marks what has something. When poll failed (told once) every
// source is to be read. True when extra is ready (or poll failed).
// A poll that does not wait ends at the time read before it (now).
bool PollSources(int timeoutMs, pollfd* extra = nullptr, int64_t now = 0) {
    pollfd fds[PollRoom];
    size_t where[SourceCount];
    nfds_t count = 0;
    for (size_t i = 0; i < SourceCount; ++i) {
        int fd = Sources[i].fd();
        if (fd < 0) continue;
        where[count] = i;
        fds[count++] = {fd, Sources[i].events(), 0};
    }
    const nfds_t sources = count;
    if (extra) fds[count++] = {extra->fd, extra->events, 0};
    const nfds_t fixed = count;
    const int seat = SeatPollFds(fds + count, PollRoom - static_cast<int>(count));
    if (seat == 0) SeatPump(false, now);  // not offered yet: whether it can be now
    count += static_cast<nfds_t>(seat);
    int ready = MachinePollFds(fds, count, timeoutMs);
    PolledAt = timeoutMs == 0 && now != 0 ? now : MonoNs();
    if (timeoutMs > 0) TimeTaken = false;
    if (ready < 0) {
        std::fill(std::begin(Quiet), std::end(Quiet), false);
        return true;
    }
    if (SeatWaited(fds + fixed, static_cast<int>(count - fixed))) SeatInput = true;
    for (nfds_t j = 0; j < sources; ++j)
        if (fds[j].revents != 0) {
            Quiet[where[j]] = false;
            Reported[where[j]] = true;
        }
    return extra && fds[sources].revents != 0;
}

// Reads every source not known to be quiet; true when new input came.
bool TakeReady(int64_t now) {
    bool input = EscapeDue || SeatInput;
    EscapeDue = SeatInput = false;
    for (size_t i = 0; i < SourceCount; ++i) {
        if (Quiet[i]) continue;
        input = input || (Reported[i] && Sources[i].input);
        Quiet[i] = true;
        Reported[i] = false;
        Sources[i].take();
    }
    KeyboardExpire(now);  // a lone ESC whose delay is over becomes a key
    return input;
}

int TimeoutMs(int64_t spanNs) {
    spanNs = std::max<int64_t>(spanNs, 0);
    return static_cast<int>(std::min<int64_t>((spanNs + NsPerMs - 1) / NsPerMs, 1000));
}

// One poll of everything until wake at the latest, and what it found read.
bool PollOnce(int64_t now, int64_t wake, pollfd* extra) {
    wake = std::min({wake, PresentDue(), KeyboardDeadline(), SeatDue()});
    bool ready = PollSources(TimeoutMs(wake - now), extra);
    if (KeyboardDeadline() <= PolledAt) EscapeDue = true;
    return ready;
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

// One clock read serves the whole poll: the frame's due test, the ESC
// delay, whether the last poll still tells what is ready, and the door's
// next tick count.
void MachinePoll() {
    if (PollHeld) return;
    const int64_t now = MonoNs();
    LineFlushDue(now);
    ServiceSignals();
    PresentAt(now);
    if (now - PolledAt >= FreshNs) PollSources(0, nullptr, now);
    TakeReady(now);
    TakenAt = now;
    TimeTaken = true;
}

bool MachineTimeTaken(int64_t& now) {
    if (!TimeTaken) return false;
    TimeTaken = false;  // once: what the door does next takes time too
    now = TakenAt;
    return true;
}

// A look is a poll, never a read on the chance. A look right after one
// that found the line with nothing shares its poll (a door's key wait
// looks twice a pass); any other poll between, a wait above all, makes
// the next look poll again.
void LineLook() {
    const int64_t now = MonoNs();
    if (!LookedQuiet || LookedAt != PolledAt || now - PolledAt >= FreshNs) {
        PollSources(0, nullptr, now);
        LookedAt = PolledAt;
        LookedQuiet = Quiet[LineSource];
    }
    TakeReady(now);
}

void WaitUntil(int64_t deadline, bool stopOnInput) {
    PollHeld = false;  // what follows a wait polls afresh
    LineFlush();
    for (;;) {
        ServiceSignals();
        int64_t now = MonoNs();
        PresentAt(now);
        if (TakeReady(now) && stopOnInput) return;
        if (now >= deadline) return;
        PollOnce(now, deadline, nullptr);
    }
}

bool WaitOnce(int64_t deadline, int fd, short events) {
    ServiceSignals();
    int64_t now = MonoNs();
    PresentAt(now);
    TakeReady(now);
    pollfd extra{fd, events, 0};
    bool ready = PollOnce(now, deadline, fd >= 0 ? &extra : nullptr);
    TakeReady(MonoNs());
    return ready;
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

void MachineHoldPoll(int16_t hold) { posix::PollHeld = hold != 0; }

void MultitaskerRelease() {
    posix::KeyFound();  // the door waits here itself: no extra yield after
    posix::WaitUntil(posix::TickDeadline(posix::TickIndex() + 1), true);
}

}  // namespace morvan
