// A UTF-8 caller's line: the door's code page 437 out as UTF-8 with its
// sequences and commands untouched, the caller's UTF-8 in as code page 437;
// both however the sends and reads cut them.
#include "platform/posix/line/charset.h"
#include "platform/posix/posix.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvan;

namespace {

using namespace std::string_literals;

// Drives the translation between code page 437 and UTF-8 in both directions from two tables of
// cases. Encode and Decode each make one fresh state and pass it to two calls, so whatever the
// first piece leaves unfinished must be carried to the second by that state. The tests try every
// cut of each case, then feed it byte by byte, and expect the same output each time. A last test
// takes the codes through the glyph table and back.
std::string Encode(bool avatar, const std::string& bytes, size_t cut) {
    posix::Utf8Encoder state;
    state.avatar = avatar;
    std::string out;
    posix::Cp437ToUtf8(state, std::string_view(bytes).substr(0, cut), out);
    posix::Cp437ToUtf8(state, std::string_view(bytes).substr(cut), out);
    return out;
}

// The cut must not exceed the size, or the length of the second piece would wrap round to a huge
// number. A cut at 0 or at the end makes one of the two calls empty.
std::string Decode(const std::string& bytes, size_t cut) {
    posix::Utf8Decoder state;
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    posix::Utf8ToCp437(state, data, cut, out);
    posix::Utf8ToCp437(state, data + cut, bytes.size() - cut, out);
    return out;
}

struct OutCase {
    const char* name;
    bool avatar;
    // A std::string and not a char pointer, since some cases hold NUL bytes; their literals need
    // the s suffix to keep what follows the NUL.
    std::string bytes;
    std::string sent;
};

// Arguments of a command pass raw even when they look like glyphs or commands. In 19 DB 05 DB the
// first DB is the character to repeat and 05 the count, so only the last DB becomes a block. In 16
// 19 03 C4 FF 16 05 C4 the 03 announces three pattern bytes, the 16 among them starts no command,
// 05 is the count, and the final C4 is text again.
const OutCase OutCases[] = {
    {"ASCII", false, "Hello, world~", "Hello, world~"},
    {"box drawing and blocks", false, "\xc9\xcd\xbb\xb0\xdb\xfe", "╔═╗░█■"},
    {"the house and the blank at FFh", false, "\x7f\xff", "⌂\u00a0"},
    {"controls pass", false, "\0\a\b\t\n\f\r"s, "\0\a\b\t\n\f\r"s},
    {"the other control codes are glyphs", false, "\x01\x05\x0b\x0e\x0f\x1a\x1f", "☺♣♂♫☼→▼"},
    {"an escape sequence passes", false, "\x1b[1;31m\xdb\x1b[0m", "\x1b[1;31m█\x1b[0m"},
    {"a two-byte escape passes", false, "\x1b" "7\x03", "\x1b" "7♥"},
    {"a sequence broken by a glyph byte", false, "\x1b[1\xdb", "\x1b[1█"},
    {"ANSI music passes with its Ctrl-N", false, "\x1b[MFT120cde\x0e\x0e", "\x1b[MFT120cde\x0e♫"},
    {"ESC [ M without F is text after", false, "\x1b[M\x0e", "\x1b[M♫"},
    {"Ctrl-V and Ctrl-Y are glyphs without AVATAR", false, "\x16\x01\x1f\x19\xdb\x05",
     "▬☺▼↓█♣"},
    {"set attribute", true, "\x16\x01\xdb\xdb", "\x16\x01\xdb█"},
    {"repeat character", true, "\x19\xdb\x05\xdb", "\x19\xdb\x05█"},
    {"goto", true, "\x16\x08\x05\x0a\xb0", "\x16\x08\x05\x0a░"},
    {"goto a row whose code is a glyph's", true, "\x16\x08\x05\x05\xb0", "\x16\x08\x05\x05░"},
    {"scroll area", true, "\x16\x0a\x01\x02\x03\x17\x50\xb0", "\x16\x0a\x01\x02\x03\x17\x50░"},
    {"clear area and initialise area", true, "\x16\x0c\x1f\x02\x03\x16\x0d\x1f\xdb\x02\x03\xdb",
     "\x16\x0c\x1f\x02\x03\x16\x0d\x1f\xdb\x02\x03█"},
    {"commands without arguments", true, "\x16\x02\xdb\x16\x07\x16\x0e\xc4", "\x16\x02█\x16\x07\x16\x0e─"},
    {"a repeat pattern", true, "\x16\x19\x03\xc4\xff\x16\x05\xc4", "\x16\x19\x03\xc4\xff\x16\x05─"},
    {"a repeat pattern of length 0", true, "\x16\x19\x00\x05\xc4"s, "\x16\x19\x00\x05─"s},
    {"Ctrl-V before no command", true, "\x16\x41\x16\xdb\x16\x1b[m", "\x16\x41\x16█\x16\x1b[m"},
};

TEST(Utf8Out, GlyphsTranslatedSequencesUntouched) {
    for (const OutCase& c : OutCases) {
        // The end itself is a valid cut: the second call then gets nothing and must add nothing.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(Encode(c.avatar, c.bytes, cut), c.sent) << c.name << ": cut at " << cut;
        posix::Utf8Encoder state;
        state.avatar = c.avatar;
        std::string out;
        // A single cut breaks a sequence in one place only; this breaks it after every byte.
        for (char byte : c.bytes) posix::Cp437ToUtf8(state, std::string_view(&byte, 1), out);
        EXPECT_EQ(out, c.sent) << c.name << ": byte by byte";
        // Right output is not enough: a state still waiting for arguments would swallow the next
        // text sent.
        EXPECT_EQ(state.pass, posix::Utf8Pass::Text) << c.name << ": nothing left open";
    }
}

struct InCase {
    const char* name;
    std::string typed;
    std::string bytes;
};

// Malformed input is dropped without taking good bytes along. In C3 C3 A9 the second lead byte
// ends the first sequence and starts its own, which gives 82h. E0 83 A9 would work out to the same
// character as C3 A9 does not, namely E9h, yet it gives nothing because it is longer than needed.
// The mapping is not one to one: β and ß both become E1h.
const InCase InCases[] = {
    {"ASCII and the keys' sequences", "abc\r\x1b[A\x7f\0"s, "abc\r\x1b[A\x7f\0"s},
    {"letters, lines and blocks", "é╔═▓ß", "\x82\xc9\xcd\xb2\xe1"},
    {"the control codes' glyphs, the house, the blank", "☺▼⌂\u00a0", "\x01\x1f\x7f\xff"},
    {"a glyph another table spells otherwise", "βμ", "\xe1\xe6"},
    {"no form in code page 437", "a€b😀c", "abc"},
    {"a stray continuation byte", "a\x80" "b\xbf", "ab"},
    {"a sequence broken off", "\xc3" "a\xe2\x95" "b\xf0\x9f\x98" "c", "abc"},
    {"a lead byte after a lead byte", "\xc3\xc3\xa9", "\x82"},
    {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf" "x", "x"},
    {"overlong forms of a character above 7Fh", "\xe0\x83\xa9\xf0\x80\x83\xa9" "x", "x"},
    {"surrogates and beyond U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80\xff" "y", "y"},
};

TEST(Utf8In, CharactersBecomeTheirCodes) {
    for (const InCase& c : InCases) {
        for (size_t cut = 0; cut <= c.typed.size(); ++cut)
            EXPECT_EQ(Decode(c.typed, cut), c.bytes) << c.name << ": cut at " << cut;
        posix::Utf8Decoder state;
        std::string out;
        for (char byte : c.typed)
            posix::Utf8ToCp437(state, reinterpret_cast<const uint8_t*>(&byte), 1, out);
        EXPECT_EQ(out, c.bytes) << c.name << ": byte by byte";
    }
}

// One table both ways: every code's glyph comes back as that code (NUL's
// glyph is the blank, which is the space).
TEST(Utf8In, EveryGlyphComesBackAsItsCode) {
    for (int code = 1; code < 256; ++code) {
        const std::string glyph(posix::Cp437Utf8(static_cast<uint8_t>(code)));
        // Cut 0 hands the whole glyph to the second call, as cuts inside a character are tried
        // above.
        EXPECT_EQ(Decode(glyph, 0), std::string(1, static_cast<char>(code))) << code;
        // The same round trip without the UTF-8 bytes, which tells a wrong table from a wrong
        // decoder.
        EXPECT_EQ(posix::Cp437Code(posix::Cp437Glyph(static_cast<uint8_t>(code))), code) << code;
    }
    // Codes 0 and 20h share a glyph, so the way back has to choose one of them.
    EXPECT_EQ(posix::Cp437Code(posix::Cp437Glyph(0)), ' ');
}

}  // namespace
