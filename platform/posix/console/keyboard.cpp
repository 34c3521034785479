// The local keyboard: the sysop's terminal read raw, decoded into PC keys.
#include "platform/posix/posix.h"

#include "platform/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace morvan {

namespace posix {

namespace {

constexpr size_t MaxWaitingKeys = 256;  // beyond this the terminal keeps them
// Key polls that find nothing this many times in a row begin to yield, so
// a door polling in a tight loop idles; input ends a yield at once.
constexpr int MissesBeforeYield = 8;

KeyDecoder Decoder;
int Misses = 0;  // key polls in a row that found nothing, up to MissesBeforeYield

// The idle decision: a door that keeps finding no key gives the processor
// up until the next tick, before which nothing it can see changes but
// input, which ends the yield at once.
void IdleKeyPoll() {
    if (Misses < MissesBeforeYield) ++Misses;
    if (Misses < MissesBeforeYield) return;
    WaitUntil(TickDeadline(TickIndex() + 1), true);
}

}  // namespace

void KeyboardRead() {
    int fd = SysopTerminalActive() ? SysopTerminalFd() : -1;
    if (fd >= 0) {
        uint8_t buffer[256];
        while (Decoder.keys.size() < MaxWaitingKeys) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                int64_t now = MonoNs();
                for (ssize_t i = 0; i < got; ++i) DecoderFeed(Decoder, buffer[i], now);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) SysopTerminalLost();
            break;
        }
    }
}

// Headless, or between sequences, this costs nothing: not even the clock.
void KeyboardExpire(int64_t now) {
    if (DecoderDeadline(Decoder) != INT64_MAX) DecoderExpire(Decoder, now);
}

bool KeyboardPollable() {
    return SysopTerminalActive() && SysopTerminalFd() >= 0 && Decoder.keys.size() < MaxWaitingKeys;
}

int64_t KeyboardDeadline() { return DecoderDeadline(Decoder); }

void KeyboardDiscard() { Decoder = KeyDecoder{}; }

void KeyboardInject(DecodedKey key) {
    if (Decoder.keys.size() < MaxWaitingKeys) Decoder.keys.push_back(key);
}

size_t KeyboardRoom() { return MaxWaitingKeys - std::min(Decoder.keys.size(), MaxWaitingKeys); }

void IdleCountReset() { Misses = 0; }

}  // namespace posix

int16_t KeyPeek() {
    posix::MachinePoll();
    if (posix::Decoder.keys.empty()) {
        posix::IdleKeyPoll();
        return 0;
    }
    return -1;
}

int16_t KeyRead() {
    if (KeyPeek() == 0) return 0;
    posix::IdleCountReset();
    int16_t code = posix::Decoder.keys.front().code;
    posix::Decoder.keys.pop_front();
    return code;
}

int16_t AltKeyUp() {
    posix::MachinePoll();
    return (!posix::Decoder.keys.empty() && posix::Decoder.keys.front().alt) ? 0 : -1;
}

}  // namespace morvan
