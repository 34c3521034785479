// The caller's character set on a UTF-8 line: the door's code page 437
// bytes out as UTF-8, and the caller's UTF-8 in as code page 437 bytes.
// Pure functions over state records: a send or a read may end anywhere
// inside a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

namespace posix {

// What the encoder is inside of between two sends.
enum class Utf8Pass : uint8_t {
    Text,           // glyphs to translate, controls to pass
    Escape,         // ESC sent: its next byte passes
    Control,        // ESC [ sent: parameters up to the final byte pass
    MusicLeadIn,    // ESC [ ... M sent: an F opens ANSI music
    Music,          // ANSI music passes up to its Ctrl-N
    AvatarCommand,  // Ctrl-V sent: the command byte is next
    PatternLength,  // Ctrl-V Ctrl-Y sent: the pattern's length is next
    AvatarArgs,     // an AVATAR command's argument bytes pass
};

struct Utf8Encoder {
    Utf8Pass pass = Utf8Pass::Text;
    uint16_t argsLeft = 0;  // AVATAR argument bytes still to pass
    bool avatar = false;    // the caller gets AVATAR: Ctrl-V and Ctrl-Y are commands
};
// Appends the door's bytes as they go to a UTF-8 caller: the glyph of every
// byte above 7Fh, of 7Fh and of the control codes a PC shows as glyphs, in
// UTF-8; NUL, BEL, BS, HT, LF, FF, CR and ESC, escape sequences and (with
// avatar) AVATAR commands as they are.
void Cp437ToUtf8(Utf8Encoder& state, std::string_view bytes, std::string& out);

struct Utf8Decoder {
    char32_t codePoint = 0;  // of the character being read
    char32_t least = 0;      // the smallest it may be in so many bytes
    uint8_t left = 0;        // continuation bytes still to come
};
// Appends the code page 437 byte of every character the caller typed; a
// character code page 437 has no form for, and an invalid sequence, give
// nothing.
void Utf8ToCp437(Utf8Decoder& state, const uint8_t* bytes, size_t size, std::string& out);

}  // namespace posix

}  // namespace morvan
