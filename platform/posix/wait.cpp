// Where the machine waits: one poll() over the keyboard, the line and the
// signal pipe, with the deadline of whatever is due next. Nothing spins.
#include "platform/posix/posix.h"
#include "platform/posix/seat.h"

#include "platform/machine.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace posix {

namespace {

// Key polls that find nothing this many times in a row begin to yield, so
// a door polling in a tight loop idles; input ends a yield at once.
constexpr int MissesBeforeYield = 8;
constexpr int64_t YieldNs = 10 * NsPerMs;
constexpr int MissesBeforeLongYield = 200;  // about two seconds of nothing
constexpr int64_t LongYieldNs = 20 * NsPerMs;

int Misses = 0;

void PumpInput() {
    KeyboardPump();
    LinePump();
}

}  // namespace

void MachinePoll() {
    ServiceSignals();
    Present(false);
    PumpInput();
    SeatPump(false);
}

void WaitUntil(int64_t deadline, bool stopOnInput) {
    for (bool pump = true;; pump = false) {
        ServiceSignals();
        Present(false);
        if (pump) PumpInput();
        int64_t now = MonoNs();
        if (now >= deadline) return;
        int64_t wake = std::min({deadline, PresentDue(), KeyboardDeadline(), SeatDue()});
        pollfd fds[16];
        nfds_t count = 0;
        if (SignalFd() >= 0) fds[count++] = {SignalFd(), POLLIN, 0};
        int keyIndex = -1, lineIndex = -1;
        if (KeyboardPollable()) {
            keyIndex = static_cast<int>(count);
            fds[count++] = {ConsoleFd(), POLLIN, 0};
        }
        if (LinePollFd() >= 0) {
            lineIndex = static_cast<int>(count);
            fds[count++] = {LinePollFd(), POLLIN, 0};
        }
        nfds_t seatFirst = count;
        count += static_cast<nfds_t>(SeatPollFds(fds + count, static_cast<int>(16 - count)));
        int64_t spanNs = std::max<int64_t>(wake - now, 0);
        int timeoutMs = static_cast<int>(std::min<int64_t>((spanNs + NsPerMs - 1) / NsPerMs, 1000));
        int ready = poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) return;
        bool input = (keyIndex >= 0 && fds[keyIndex].revents) ||
                     (lineIndex >= 0 && fds[lineIndex].revents);
        if (KeyboardDeadline() <= MonoNs()) input = true;  // a lone ESC becomes a key
        if (SeatWaited(fds + seatFirst, static_cast<int>(count - seatFirst)))
            input = true;  // keys from a watcher, or the keyboard's holder left
        if (input) PumpInput();
        if (input && stopOnInput) return;
    }
}

void SleepUntil(int64_t deadline) { WaitUntil(deadline, false); }

void KeyMissed() {
    if (Misses < MissesBeforeLongYield) ++Misses;
    if (Misses < MissesBeforeYield) return;
    WaitUntil(MonoNs() + (Misses < MissesBeforeLongYield ? YieldNs : LongYieldNs), true);
}

void KeyFound() { Misses = 0; }

}  // namespace posix

void MultitaskerRelease() {
    posix::KeyFound();  // the door waits here itself: no extra yield after
    posix::WaitUntil(posix::TickDeadline(posix::TickIndex() + 1), true);
}
