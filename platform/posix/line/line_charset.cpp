// The caller's character set on every kind of line. The door thinks in
// code page 437; a UTF-8 caller gets its glyphs as UTF-8 and types UTF-8
// that comes in as code page 437. It sits above the line's row, so on a
// telnet socket the door's text is turned into UTF-8 before its FFh bytes
// would be doubled, and the caller's bytes are freed of telnet commands
// before they are read as UTF-8.
#include "platform/posix/line/line.h"

#include "platform/posix/line/charset.h"

#include "platform/serial.h"

namespace morvan {

namespace posix {

namespace {

// The caller's character set for the call, afresh at each open but for
// whether the caller gets AVATAR, which the door says once for the run.
struct CharsetFilter {
    bool utf8 = false;
    Utf8Encoder encoder;
    Utf8Decoder decoder;
    std::string decoded;  // reused, so no allocation per read
};
CharsetFilter Charset;

void Decode(const uint8_t* bytes, size_t size, std::string& out) {
    Utf8ToCp437(Charset.decoder, bytes, size, out);
}

}  // namespace

void CharsetStart(bool utf8) {
    const bool avatar = Charset.encoder.avatar;
    Charset = CharsetFilter{};
    Charset.utf8 = utf8;
    Charset.encoder.avatar = avatar;
}

std::string_view CharsetSend(std::string_view text, std::string& storage) {
    if (!Charset.utf8) return text;
    storage.clear();
    Cp437ToUtf8(Charset.encoder, text, storage);
    return storage;
}

ssize_t CharsetRead(Line& line, uint8_t* bytes, size_t size) {
    if (!Charset.utf8) return line.ops->read(line, bytes, size);
    return ReadFiltered(line, bytes, size, line.ops->read, Decode, Charset.decoded);
}

void CharsetPurge() { Charset.decoder = Utf8Decoder{}; }

}  // namespace posix

// An AVATAR caller's Ctrl-V and Ctrl-Y are commands with binary arguments,
// which must reach a UTF-8 caller as they are; anyone else sees them as
// glyphs.
void ComSetAvatar(int16_t on) { posix::Charset.encoder.avatar = on != 0; }

}  // namespace morvan
