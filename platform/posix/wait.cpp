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

int KeyboardPollFd() { return KeyboardPollable() ? SysopTerminalFd() : -1; }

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

// A poll this recent still tells what is ready: polls in a tight loop
// share one system call.
constexpr int64_t FreshNs = NsPerMs;
constexpr int64_t PollErrorPauseNs = 10 * NsPerMs;

// Room in one poll for the fixed sources and a seat's listener and watchers.
constexpr int PollRoom = 16;

// The wait's state: what the last poll found and when.
struct WaitRecord {
    bool seatInput = false;  // a watcher's keys came, or the keyboard's holder left
    bool quiet[SourceCount] = {};     // the last poll found nothing, and nothing since
    bool reported[SourceCount] = {};  // the last poll found something: new input
    bool escapeDue = false;           // a lone ESC's delay ran out
    int64_t polledAt = INT64_MIN / 2;
    bool pollErrorTold = false;
    bool pollHeld = false;  // MachineHoldPoll: the last poll answers
    int64_t lookedAt = INT64_MIN / 4;  // the last poll was a look's, made then
    bool lookedQuiet = false;          // and it found nothing on the line
    int64_t takenAt = 0;     // the clock as the last MachinePoll read it
    int64_t passAt = 0;      // and as its last whole pass read it
    uint32_t looks = 0;      // MachinePolls so far, for MachineLookTime
    bool lookFresh = false;  // nothing has waited since the last
};

WaitRecord Wait;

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
    Wait.polledAt = timeoutMs == 0 && now != 0 ? now : MonoNs();
    if (timeoutMs > 0) Wait.lookFresh = false;
    if (ready < 0) {
        std::fill(std::begin(Wait.quiet), std::end(Wait.quiet), false);
        return true;
    }
    if (SeatWaited(fds + fixed, static_cast<int>(count - fixed))) Wait.seatInput = true;
    for (nfds_t j = 0; j < sources; ++j)
        if (fds[j].revents != 0) {
            Wait.quiet[where[j]] = false;
            Wait.reported[where[j]] = true;
        }
    return extra && fds[sources].revents != 0;
}

// Reads every source not known to be quiet; true when new input came.
bool TakeReady(int64_t now) {
    bool input = Wait.escapeDue || Wait.seatInput;
    Wait.escapeDue = Wait.seatInput = false;
    for (size_t i = 0; i < SourceCount; ++i) {
        if (Wait.quiet[i]) continue;
        input = input || (Wait.reported[i] && Sources[i].input);
        Wait.quiet[i] = true;
        Wait.reported[i] = false;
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
    if (KeyboardDeadline() <= Wait.polledAt) Wait.escapeDue = true;
    return ready;
}

}  // namespace

int MachinePollFds(pollfd* fds, nfds_t count, int timeoutMs) {
    int ready = poll(fds, count, timeoutMs);
    if (ready >= 0 || errno == EINTR) return std::max(ready, 0);
    if (!Wait.pollErrorTold) {
        Wait.pollErrorTold = true;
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
// next tick count. A display asks after every few bytes, so the read is of
// the coarse clock: a key is then seen within a timer tick of the kernel
// (a few milliseconds), the door's own ticks are 55.
void MachinePoll() {
    if (Wait.pollHeld) return;
    const int64_t now = CoarseNs();
    ServiceSignals();
    Wait.takenAt = now;
    Wait.lookFresh = true;
    ++Wait.looks;
    // The same reading as the last pass's: nothing has come due since, and
    // whatever polled in between read what it found.
    if (now == Wait.passAt) return;
    Wait.passAt = now;
    LineFlushDue(now);
    PresentAt(now);
    if (now - Wait.polledAt >= FreshNs) PollSources(0, nullptr, now);
    TakeReady(now);
}

bool MachineLookTime(uint32_t& mark, int64_t& now) {
    if (!Wait.lookFresh || mark == Wait.looks) return false;
    mark = Wait.looks;
    now = Wait.takenAt;
    return true;
}

// A look is a poll, never a read on the chance. A look right after one
// that found the line with nothing shares its poll (a door's key wait
// looks twice a pass); any other poll between, a wait above all, makes
// the next look poll again.
void LineLook() {
    const int64_t now = MonoNs();
    if (!Wait.lookedQuiet || Wait.lookedAt != Wait.polledAt || now - Wait.polledAt >= FreshNs) {
        PollSources(0, nullptr, now);
        Wait.lookedAt = Wait.polledAt;
        Wait.lookedQuiet = Wait.quiet[LineSource];
    }
    TakeReady(now);
}

void WaitUntil(int64_t deadline, bool stopOnInput) {
    Wait.pollHeld = false;  // what follows a wait polls afresh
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

}  // namespace posix

void MachineHoldPoll(int16_t hold) { posix::Wait.pollHeld = hold != 0; }

void MultitaskerRelease() {
    posix::IdleCountReset();  // the door waits here itself: no extra yield after
    posix::WaitUntil(posix::TickDeadline(posix::TickIndex() + 1), true);
}

}  // namespace morvan
