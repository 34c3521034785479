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

struct KeyboardRecord {
    KeyDecoder decoder;  // what the terminal sent, and the keys it made
    int misses = 0;      // key polls in a row that found nothing, up to MissesBeforeYield
};

KeyboardRecord Keyboard;

// The idle decision: a door that keeps finding no key gives the processor
// up until the next tick, before which nothing it can see changes but
// input, which ends the yield at once.
void IdleKeyPoll() {
    if (Keyboard.misses < MissesBeforeYield) ++Keyboard.misses;
    if (Keyboard.misses < MissesBeforeYield) return;
    WaitUntil(TickDeadline(TickIndex() + 1), true);
}

}  // namespace

void KeyboardRead() {
    int fd = SysopTerminalActive() ? SysopTerminalFd() : -1;
    if (fd >= 0) {
        uint8_t buffer[256];
        while (Keyboard.decoder.keys.size() < MaxWaitingKeys) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                int64_t now = MonoNs();
                for (ssize_t i = 0; i < got; ++i) DecoderFeed(Keyboard.decoder, buffer[i], now);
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
    if (DecoderDeadline(Keyboard.decoder) != INT64_MAX) DecoderExpire(Keyboard.decoder, now);
}

bool KeyboardPollable() {
    return SysopTerminalActive() && SysopTerminalFd() >= 0 && Keyboard.decoder.keys.size() < MaxWaitingKeys;
}

int64_t KeyboardDeadline() { return DecoderDeadline(Keyboard.decoder); }

void KeyboardDiscard() { Keyboard.decoder = KeyDecoder{}; }

void KeyboardInject(DecodedKey key) {
    if (Keyboard.decoder.keys.size() < MaxWaitingKeys) Keyboard.decoder.keys.push_back(key);
}

size_t KeyboardRoom() { return MaxWaitingKeys - std::min(Keyboard.decoder.keys.size(), MaxWaitingKeys); }

void IdleCountReset() { Keyboard.misses = 0; }

}  // namespace posix

int16_t KeyPeek() {
    posix::MachinePoll();
    if (posix::Keyboard.decoder.keys.empty()) {
        posix::IdleKeyPoll();
        return 0;
    }
    return -1;
}

int16_t KeyRead() {
    if (KeyPeek() == 0) return 0;
    posix::IdleCountReset();
    int16_t code = posix::Keyboard.decoder.keys.front().code;
    posix::Keyboard.decoder.keys.pop_front();
    return code;
}

int16_t AltKeyUp() {
    posix::MachinePoll();
    return (!posix::Keyboard.decoder.keys.empty() && posix::Keyboard.decoder.keys.front().alt) ? 0 : -1;
}

}  // namespace morvan
