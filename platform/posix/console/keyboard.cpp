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

KeyDecoder Decoder;

}  // namespace

void KeyboardRead() {
    int fd = ConsoleActive() ? ConsoleFd() : -1;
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
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ConsoleLost();
            break;
        }
    }
}

// Headless, or between sequences, this costs nothing: not even the clock.
void KeyboardExpire(int64_t now) {
    if (DecoderDeadline(Decoder) != INT64_MAX) DecoderExpire(Decoder, now);
}

bool KeyboardPollable() {
    return ConsoleActive() && ConsoleFd() >= 0 && Decoder.keys.size() < MaxWaitingKeys;
}

int64_t KeyboardDeadline() { return DecoderDeadline(Decoder); }

void KeyboardDiscard() { Decoder = KeyDecoder{}; }

void KeyboardInject(DecodedKey key) {
    if (Decoder.keys.size() < MaxWaitingKeys) Decoder.keys.push_back(key);
}

size_t KeyboardRoom() { return MaxWaitingKeys - std::min(Decoder.keys.size(), MaxWaitingKeys); }

}  // namespace posix

int16_t KeyPeek() {
    posix::MachinePoll();
    if (posix::Decoder.keys.empty()) {
        posix::KeyMissed();
        return 0;
    }
    return -1;
}

int16_t KeyRead() {
    if (KeyPeek() == 0) return 0;
    posix::KeyFound();
    int16_t code = posix::Decoder.keys.front().code;
    posix::Decoder.keys.pop_front();
    return code;
}

int16_t AltKeyUp() {
    posix::MachinePoll();
    return (!posix::Decoder.keys.empty() && posix::Decoder.keys.front().alt) ? 0 : -1;
}

}  // namespace morvan
