// The console presenter: the text page's frames (common/frame.cpp) drawn
// on the sysop's terminal at most about sixty times a second. Curses
// writes into a memory file of ours; what it wrote goes to the terminal as
// the terminal takes it, never waiting for it, and no new frame is drawn
// while some of the last one still waits.
#include "platform/posix/posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

constexpr int64_t FrameNs = 1000000000 / 60;

int64_t LastFrame = INT64_MIN / 2;

// ---- What curses wrote and the terminal has not taken yet ----
constexpr int64_t StallNs = 10000 * NsPerMs;       // taking nothing this long: gone
constexpr int64_t EndingOutputNs = 1000 * NsPerMs;  // all the ending may wait for it
int OutFd = -1;             // the memory file curses writes into
volatile off_t SentTo = 0;  // how much of it the terminal has
volatile off_t End = 0;     // how much curses had written at the last look
int64_t LastProgress = 0;   // when the terminal last took some, or bytes began to wait
int64_t EndingBy = 0;       // once ending: when waiting for the terminal stops

off_t Written() { return End; }

// After curses may have written: how much it has.
void Collect() {
    if (OutFd >= 0) End = lseek(OutFd, 0, SEEK_CUR);
}

// What the terminal takes now. Everything out, the file starts over.
void Send(int64_t now) {
    const int fd = ConsoleFd();
    const off_t end = Written();
    while (fd >= 0 && SentTo < end) {
        char chunk[16384];
        ssize_t got = pread(OutFd, chunk, static_cast<size_t>(std::min<off_t>(end - SentTo, sizeof chunk)),
                            SentTo);
        if (got <= 0) break;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put > 0) {
            SentTo = SentTo + put;
            LastProgress = now;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ConsoleLost();  // hung up
            return;
        }
        break;
    }
    if (SentTo >= end) {
        if (end > 0) PresenterForget();
        return;
    }
    if (now - LastProgress >= StallNs) ConsoleStalled();
}

}  // namespace

void PresentNow(bool force, int64_t now);

FILE* PresenterStream() {
    if (OutFd < 0) OutFd = memfd_create("morvan-console", MFD_CLOEXEC);
    return OutFd < 0 ? nullptr : fdopen(fcntl(OutFd, F_DUPFD_CLOEXEC, 3), "w");
}

bool PresenterWaiting() { return SentTo < Written(); }

int PresenterPollFd() { return ConsoleActive() && PresenterWaiting() ? ConsoleFd() : -1; }

void PresenterSend() { Send(MonoNs()); }

void PresenterForget() {
    if (OutFd < 0) return;
    if (ftruncate(OutFd, 0) == 0) lseek(OutFd, 0, SEEK_SET);
    SentTo = 0;
    End = 0;
}

bool PresenterDrain() {
    Collect();
    while (ConsoleActive()) {
        int64_t now = MonoNs();
        Send(now);
        if (!PresenterWaiting()) return true;
        if (!ConsoleActive()) break;
        if (SignalsEnded() && EndingBy == 0) EndingBy = now + EndingOutputNs;
        int64_t until = std::min(EndingBy != 0 ? EndingBy : INT64_MAX, LastProgress + StallNs);
        if (now >= until) {
            if (EndingBy != 0) return false;  // the end goes on without it
            ConsoleStalled();
            break;
        }
        WaitUntil(until, true);  // the terminal taking more ends it too
    }
    return false;
}

void PresenterSendAsync() {
    const int fd = ConsoleFd();
    for (off_t end = Written(); fd >= 0 && SentTo < end;) {
        char chunk[4096];
        ssize_t got = pread(OutFd, chunk, static_cast<size_t>(std::min<off_t>(end - SentTo, sizeof chunk)),
                            SentTo);
        if (got <= 0) return;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put <= 0) return;
        SentTo = SentTo + put;
    }
}

void Present(bool force) {
    if (ConsoleActive()) PresentNow(force, MonoNs());
}

void PresentAt(int64_t now) {
    if (ConsoleActive()) PresentNow(false, now);
}

void PresentNow(bool force, int64_t now) {
    if (PresenterWaiting()) {
        // Later frames merge into what waits: the next one draws the page
        // as it then is.
        if (force) PresenterDrain();
        else Send(now);
        if (PresenterWaiting() || !ConsoleActive()) return;
    }
    if (!force && now - LastFrame < FrameNs) return;
    if (!FrameStale()) return;
    DrawFrame();
    Collect();
    LastFrame = now;
    LastProgress = now;
    Send(now);
    if (force) PresenterDrain();
}

int64_t PresentDue() {
    if (!ConsoleActive()) return INT64_MAX;
    if (PresenterWaiting()) return LastProgress + StallNs;  // writable wakes sooner
    if (!FrameStale()) return INT64_MAX;
    return LastFrame + FrameNs;
}


}  // namespace posix

}  // namespace morvan
