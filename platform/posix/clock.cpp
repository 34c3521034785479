// The BIOS tick clock: the time of day read once, then carried forward by
// the monotonic clock so that a jump of the wall clock changes nothing.
#include "platform/posix/posix.h"

#include "platform/machine.h"

#include <algorithm>
#include <ctime>

namespace morvan {

namespace posix {

namespace {

constexpr int64_t TimerHz = 1193182;      // the PC timer's input clock
constexpr int64_t TimerDivisor = 65536;   // one tick per full count
constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t NsPerDay = 86400 * NsPerSecond;

// When the clock started, in both clocks.
struct ClockRecord {
    bool started = false;
    int starts = 0;  // each start of the clock, so a cached count knows its age
    int64_t startNsOfDay = 0;  // local time of day at start
    int64_t startMono = 0;
};

ClockRecord Clock;

int64_t LocalNsOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    int64_t s = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    if (s >= 86400) s = 86399;  // a leap second stays in its day
    return s * NsPerSecond + now.tv_nsec;
}

void EnsureStarted() {
    if (!Clock.started) ClockStart();
}

// BIOS ticks reached after this many nanoseconds since local midnight
// (not yet wrapped at the end of the day).
int64_t TicksAfter(int64_t ns) {
    __int128 scaled = static_cast<__int128>(ns) * TimerHz;
    return static_cast<int64_t>(scaled / (static_cast<__int128>(TimerDivisor) * NsPerSecond));
}

// Since the local midnight at start, never wraps.
int64_t NowNsOfDay(int64_t mono) {
    EnsureStarted();
    return Clock.startNsOfDay + (mono - Clock.startMono);
}
int64_t NowNsOfDay() { return NowNsOfDay(MonoNs()); }

}  // namespace

int32_t TickOfDay(int64_t ns) {
    // The timer's true rate gives a day two ticks more than the BIOS
    // counts; the count waits at its last value for the real midnight.
    int64_t ticks = TicksAfter(ns % (NsPerDay));
    return static_cast<int32_t>(ticks < TicksPerDay ? ticks : TicksPerDay - 1);
}

void ClockStart() {
    const int64_t mono = MonoNs();
    ClockStartAt(LocalNsOfDay(), mono);
}

void ClockStartAt(int64_t nsOfDay, int64_t mono) {
    Clock.startMono = mono;
    Clock.startNsOfDay = nsOfDay;
    Clock.started = true;
    ++Clock.starts;
}

int64_t TickIndex() { return TicksAfter(NowNsOfDay()); }

int64_t TickDeadline(int64_t tick) {
    EnsureStarted();
    // The first nanosecond at which the tick count reaches tick.
    __int128 ns = static_cast<__int128>(tick) * TimerDivisor * NsPerSecond;
    int64_t at = static_cast<int64_t>((ns + TimerHz - 1) / TimerHz);
    return Clock.startMono + (at - Clock.startNsOfDay);
}

}  // namespace posix

// Read after every piece a display sends: the count is worked out again
// only once the tick (or the day) it last gave has passed, from the clock
// as the poll just before read it when nothing waited since. That reading
// is the coarse clock, which may stand a little behind the last precise
// one: the count never goes back for it.
int32_t TickCount() {
    static int64_t until = 0;
    static int started = -1;
    static int32_t count = 0;
    static uint32_t lookMark = 0;  // once a poll: what the door does next takes time too
    int64_t now = 0;
    if (!posix::MachineLookTime(lookMark, now)) now = posix::MonoNs();
    if (now < until && started == posix::Clock.starts) return count;
    const int64_t ns = posix::NowNsOfDay(now);
    count = posix::TickOfDay(ns);
    const int64_t dayEnds = now + (posix::NsPerDay - ns % posix::NsPerDay);
    until = std::min(posix::TickDeadline(posix::TicksAfter(ns) + 1), dayEnds);
    started = posix::Clock.starts;
    return count;
}

void TickWait(int16_t n) {
    int64_t count = n < 0 ? -int64_t{n} : n;
    if (count == 0) return;
    posix::SleepUntil(posix::TickDeadline(posix::TickIndex() + count));
}

}  // namespace morvan
