// The BIOS tick clock's arithmetic, and that its waits wait.
#include "platform/posix/posix.h"

#include "platform/machine.h"

#include <gtest/gtest.h>

using namespace morvan;

namespace {

constexpr int64_t Second = 1000000000;

TEST(TickClock, TicksOfTheDay) {
    struct Case {
        int64_t ns;
        int32_t ticks;
    } cases[] = {
        {0, 0},
        {Second - 1, 18},                    // 18.2 a second: 18 within the first
        {Second, 18},
        {60 * Second, 1092},
        {3600 * Second, 65543},
        {43200 * Second, 786521},
        {86399 * Second, 1573024},
        {86399 * Second + 980000000, TicksPerDay - 1},  // waits for midnight
        {86400 * Second, 0},                 // midnight: back to 0
        {86401 * Second, 18},                // the next day goes on
    };
    for (const Case& c : cases) EXPECT_EQ(posix::TickOfDay(c.ns), c.ticks) << c.ns;
}

TEST(TickClock, ADayHoldsTheDoorsSeconds) {
    EXPECT_EQ(posix::TickOfDay(86400 * Second - 1) / 18, 87391);
}

TEST(TickClock, TheCountStaysInADay) {
    int32_t now = TickCount();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, TicksPerDay);
}

TEST(TickClock, TickWaitLetsTheCountChange) {
    int64_t before = posix::TickIndex();
    TickWait(2);
    EXPECT_GE(posix::TickIndex(), before + 2);
    before = posix::TickIndex();
    TickWait(-1);  // the size of a negative count
    EXPECT_GE(posix::TickIndex(), before + 1);
}

TEST(TickClock, TheDeadlineOfATickIsWhenItBegins) {
    // The time is read first: a loaded machine may pause this test for
    // longer than a tick anywhere after it.
    const int64_t now = posix::MonoNs();
    int64_t next = posix::TickIndex() + 1;
    int64_t at = posix::TickDeadline(next);
    EXPECT_GT(at, now);
    posix::SleepUntil(at);
    EXPECT_GE(posix::TickIndex(), next);
}

// The count read after every piece is cached until its next tick: across
// midnight it waits at the day's last value, then starts again from 0, and
// a clock started afresh is never answered from what was cached before.
TEST(TickClock, TheCachedCountAcrossMidnight) {
    const int32_t before = TickCount();
    const int64_t start = posix::MonoNs();
    posix::ClockStartAt(86400 * Second - 30 * posix::NsPerMs, start);
    // A count read before midnight is the day's last; on a loaded machine
    // this test may wake only after midnight, and then there is nothing
    // to compare.
    const auto beforeMidnight = [start] { return posix::MonoNs() - start < 30 * posix::NsPerMs; };
    int32_t count = TickCount();
    if (beforeMidnight()) {
        EXPECT_EQ(count, TicksPerDay - 1) << "cached from before: " << before;
    }
    posix::SleepUntil(start + 20 * posix::NsPerMs);
    count = TickCount();
    if (beforeMidnight()) {
        EXPECT_EQ(count, TicksPerDay - 1);
    }
    posix::SleepUntil(start + 40 * posix::NsPerMs);
    EXPECT_LT(TickCount(), 18);  // within a second of midnight, whatever the delay
    posix::ClockStart();
}

}  // namespace
