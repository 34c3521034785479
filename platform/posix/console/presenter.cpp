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

constexpr int64_t StallNs = 10000 * NsPerMs;       // taking nothing this long: gone
constexpr int64_t EndingOutputNs = 1000 * NsPerMs;  // all the ending may wait for it

// The presenter's state: the frames' pace, and what curses wrote that the
// terminal has not taken yet (a signal handler sends that too).
struct PresenterRecord {
    int64_t lastFrame = INT64_MIN / 2;
    int outFd = -1;             // the memory file curses writes into
    volatile off_t sentTo = 0;  // how much of it the terminal has
    volatile off_t end = 0;     // how much curses had written at the last look
    int64_t lastProgress = 0;   // when the terminal last took some, or bytes began to wait
    int64_t endingBy = 0;       // once ending: when waiting for the terminal stops
};

PresenterRecord Out;

off_t Written() { return Out.end; }

// After curses may have written: how much it has.
void Collect() {
    if (Out.outFd >= 0) Out.end = lseek(Out.outFd, 0, SEEK_CUR);
}

// What the terminal takes now. Everything out, the file starts over.
void Send(int64_t now) {
    const int fd = SysopTerminalFd();
    const off_t end = Written();
    while (fd >= 0 && Out.sentTo < end) {
        char chunk[16384];
        ssize_t got = pread(Out.outFd, chunk, static_cast<size_t>(std::min<off_t>(end - Out.sentTo, sizeof chunk)),
                            Out.sentTo);
        if (got <= 0) break;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put > 0) {
            Out.sentTo = Out.sentTo + put;
            Out.lastProgress = now;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            SysopTerminalLost();  // hung up
            return;
        }
        break;
    }
    if (Out.sentTo >= end) {
        if (end > 0) PresenterForget();
        return;
    }
    if (now - Out.lastProgress >= StallNs) SysopTerminalStalled();
}

}  // namespace

void PresentNow(bool force, int64_t now);

FILE* PresenterStream() {
    if (Out.outFd < 0) Out.outFd = memfd_create("morvan-console", MFD_CLOEXEC);
    return Out.outFd < 0 ? nullptr : fdopen(fcntl(Out.outFd, F_DUPFD_CLOEXEC, 3), "w");
}

bool PresenterWaiting() { return Out.sentTo < Written(); }

int PresenterPollFd() { return SysopTerminalActive() && PresenterWaiting() ? SysopTerminalFd() : -1; }

void PresenterSend() { Send(MonoNs()); }

void PresenterForget() {
    if (Out.outFd < 0) return;
    if (ftruncate(Out.outFd, 0) == 0) lseek(Out.outFd, 0, SEEK_SET);
    Out.sentTo = 0;
    Out.end = 0;
}

bool PresenterDrain() {
    Collect();
    while (SysopTerminalActive()) {
        int64_t now = MonoNs();
        Send(now);
        if (!PresenterWaiting()) return true;
        if (!SysopTerminalActive()) break;
        if (SignalsEnded() && Out.endingBy == 0) Out.endingBy = now + EndingOutputNs;
        int64_t until = std::min(Out.endingBy != 0 ? Out.endingBy : INT64_MAX, Out.lastProgress + StallNs);
        if (now >= until) {
            if (Out.endingBy != 0) return false;  // the end goes on without it
            SysopTerminalStalled();
            break;
        }
        WaitUntil(until, true);  // the terminal taking more ends it too
    }
    return false;
}

void PresenterSendAsync() {
    const int fd = SysopTerminalFd();
    for (off_t end = Written(); fd >= 0 && Out.sentTo < end;) {
        char chunk[4096];
        ssize_t got = pread(Out.outFd, chunk, static_cast<size_t>(std::min<off_t>(end - Out.sentTo, sizeof chunk)),
                            Out.sentTo);
        if (got <= 0) return;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put <= 0) return;
        Out.sentTo = Out.sentTo + put;
    }
}

void Present(bool force) {
    if (SysopTerminalActive()) PresentNow(force, MonoNs());
}

// The waits poll the terminal while output waits for it and send when it
// takes more, so here a frame that waits is only looked at for a stall: no
// read of the memory file and no refused write after every piece.
void PresentAt(int64_t now) {
    if (!SysopTerminalActive() || (PresenterWaiting() && now - Out.lastProgress < StallNs)) return;
    PresentNow(false, now);
}

void PresentNow(bool force, int64_t now) {
    if (PresenterWaiting()) {
        // Later frames merge into what waits: the next one draws the page
        // as it then is.
        if (force) PresenterDrain();
        else Send(now);
        if (PresenterWaiting() || !SysopTerminalActive()) return;
    }
    if (!force && now - Out.lastFrame < FrameNs) return;
    if (!FrameStale()) return;
    DrawFrame();
    Collect();
    Out.lastFrame = now;
    Out.lastProgress = now;
    Send(now);
    if (force) PresenterDrain();
}

int64_t PresentDue() {
    if (!SysopTerminalActive()) return INT64_MAX;
    if (PresenterWaiting()) return Out.lastProgress + StallNs;  // writable wakes sooner
    if (!FrameStale()) return INT64_MAX;
    return Out.lastFrame + FrameNs;
}


}  // namespace posix

}  // namespace morvan
