// What the pieces of the real machine share among themselves; the door
// never sees this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace posix {

// ---- Clock (clock.cpp) -------------------------------------------------
int64_t MonoNs();  // CLOCK_MONOTONIC in nanoseconds
// BIOS ticks reached after this many nanoseconds since local midnight
// (not yet wrapped at the end of the day).
int64_t TicksAfter(int64_t nsSinceMidnight);
int32_t TickOfDay(int64_t nsSinceMidnight);  // wrapped into one day
int64_t TickIndex();  // ticks since the local midnight at start, never wraps
int64_t TickDeadline(int64_t tick);  // monotonic ns at which tick begins
void ClockStart();

// ---- Waiting (wait.cpp) ---------------------------------------------------
// Sleeps until the monotonic deadline, reading input and handling signals
// meanwhile.
void SleepUntil(int64_t deadlineNs);

// ---- Files (files.cpp) -------------------------------------------------
void FilesStart();  // remembers the start directory for drive C:
// The host path of a DOS-style name, each component matched without
// regard to case; empty when some component does not exist.
std::string ResolveDosName(std::string_view name);
bool DosWildMatch(std::string_view pattern, std::string_view name);

}  // namespace posix
