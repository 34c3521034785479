// The caller's character set on every kind of line. The door thinks in
// code page 437; a UTF-8 caller gets its glyphs as UTF-8 and types UTF-8
// that comes in as code page 437. It sits above the line's row, so on a
// telnet socket the door's text is turned into UTF-8 before its FFh bytes
// would be doubled, and the caller's bytes are freed of telnet commands
// before they are read as UTF-8.
#include "platform/posix/line/line.h"

#include "platform/posix/line/charset.h"

#include "platform/serial.h"

#include <cstring>

namespace morvan {

namespace posix {

namespace {

// Reads that gave only part of a character, before the door is let go on.
constexpr int PartialReads = 64;

bool Utf8 = false;
bool AvatarCaller = false;  // kept across opens: the door says it once
Utf8Encoder Encoder;
Utf8Decoder Decoder;
std::string Decoded;  // reused, so no allocation per read

}  // namespace

void CharsetStart(bool utf8) {
    Utf8 = utf8;
    Encoder = Utf8Encoder{};
    Encoder.avatar = AvatarCaller;
    Decoder = Utf8Decoder{};
}

std::string_view CharsetSend(std::string_view text, std::string& storage) {
    if (!Utf8) return text;
    storage.clear();
    Cp437ToUtf8(Encoder, text, storage);
    return storage;
}

ssize_t CharsetRead(Line& line, uint8_t* bytes, size_t size) {
    for (int read = 0; read < PartialReads; ++read) {
        ssize_t got = line.ops->read(line, bytes, size);
        if (got <= 0 || !Utf8) return got;
        Decoded.clear();
        Utf8ToCp437(Decoder, bytes, static_cast<size_t>(got), Decoded);
        // Never more than was read: every code takes a byte or more.
        if (!Decoded.empty()) {
            std::memcpy(bytes, Decoded.data(), Decoded.size());
            return static_cast<ssize_t>(Decoded.size());
        }
    }
    return 0;
}

void CharsetPurge() { Decoder = Utf8Decoder{}; }

}  // namespace posix

// An AVATAR caller's Ctrl-V and Ctrl-Y are commands with binary arguments,
// which must reach a UTF-8 caller as they are; anyone else sees them as
// glyphs.
void ComSetAvatar(int16_t on) {
    posix::AvatarCaller = on != 0;
    posix::Encoder.avatar = posix::AvatarCaller;
}

}  // namespace morvan
