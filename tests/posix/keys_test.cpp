// What terminals send for keys, decoded into the PC's key codes; and the
// CP437 glyphs the presenter draws.
#include "platform/posix/posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvan;

namespace {

constexpr int64_t Ms = 1000000;

// Keys as text: a code, with "A" before it for an Alt key; space between.
std::string Decode(const std::string& bytes, int64_t endNs = 1000 * Ms) {
    posix::KeyDecoder decoder;
    for (char byte : bytes) posix::DecoderFeed(decoder, static_cast<unsigned char>(byte), 0);
    posix::DecoderExpire(decoder, endNs);
    std::string text;
    for (const posix::DecodedKey& key : decoder.keys)
        text += (text.empty() ? "" : " ") + std::string(key.alt ? "A" : "") + std::to_string(key.code);
    return text;
}

TEST(KeyDecoding, Sequences) {
    struct Case {
        const char* bytes;
        const char* keys;
    } cases[] = {
        {"a", "97"},
        {"\r", "13"},
        {"\x7f", "8"},                       // Backspace as the PC has it
        {"\x03", "3"},                       // Ctrl-C is a key, not a signal
        {"\x1b[A", "-72"}, {"\x1b[B", "-80"}, {"\x1b[C", "-77"}, {"\x1b[D", "-75"},
        {"\x1bOA", "-72"},                   // application cursor keys
        {"\x1b[H", "-71"}, {"\x1b[F", "-79"}, {"\x1b[1~", "-71"}, {"\x1b[4~", "-79"},
        {"\x1b[2~", "-82"}, {"\x1b[3~", "-83"}, {"\x1b[5~", "-73"}, {"\x1b[6~", "-81"},
        {"\x1bOP", "-59"}, {"\x1bOS", "-62"}, {"\x1b[15~", "-63"}, {"\x1b[21~", "-68"},
        {"\x1b[11~", "-59"}, {"\x1b[[A", "-59"}, {"\x1b[[E", "-63"},  // rxvt, Linux console
        {"\x1b[1;5C", "-77"},                // a modifier is not kept
        {"\x1b[Z", "-15"},                   // Shift-Tab
        {"\x1b[99~", ""},                    // unknown: dropped whole
        {"\x1bOM", "13"},                    // keypad Enter
        {"\x1bh", "A-35"}, {"\x1bH", "A-35"}, {"\x1b" "c", "A-46"}, {"\x1bj", "A-36"},
        {"\x1br", "A-19"}, {"\x1bx", "A-45"}, {"\x1b-", "A-130"}, {"\x1b=", "A-131"},
        {"\x1b" "1", "A-120"}, {"\x1b" "0", "A-129"}, {"\x1bq", "A-16"}, {"\x1bm", "A-50"},
        {"\x1b", "27"},                      // alone, after the delay
        {"\x1b\x1b", "27 27"},
        {"\x1b[", "A-26"}, {"\x1bO", "A-24"}, // Alt-[ and Alt-O, once nothing follows
        {"\x1b\x01", "27 1"},                // no Alt code: ESC, then the key
        {"\x1b[A\x1b[B", "-72 -80"},
        {"\x1b[1\x1b[B", "-80"},             // a broken sequence gives way
        {"\xc3\xa9", "130"},                 // é typed in UTF-8 is CP437 82h
        {"\xe2\x96\x88", "219"},             // a full block
        {"\xe2\x98\xba", ""},                // ☺ is a control code on the PC: not typed
        {"\xa9x", "120"},                    // a stray continuation byte is dropped
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes;
    EXPECT_EQ(Decode(std::string("\0", 1)), "-3");  // Ctrl-@: NUL and scan code 3
}

TEST(KeyDecoding, ALoneEscWaitsForTheDelay) {
    posix::KeyDecoder decoder;
    posix::DecoderFeed(decoder, 0x1b, 0);
    EXPECT_EQ(posix::DecoderDeadline(decoder), posix::LoneEscNs);
    posix::DecoderExpire(decoder, 10 * Ms);
    EXPECT_TRUE(decoder.keys.empty());
    posix::DecoderFeed(decoder, 'x', 20 * Ms);  // in time: Alt-X
    ASSERT_EQ(decoder.keys.size(), 1u);
    EXPECT_EQ(decoder.keys.front().code, -45);
    EXPECT_TRUE(decoder.keys.front().alt);
    posix::DecoderFeed(decoder, 0x1b, 100 * Ms);
    posix::DecoderExpire(decoder, 149 * Ms);
    EXPECT_EQ(decoder.keys.size(), 1u);
    posix::DecoderExpire(decoder, 150 * Ms);
    ASSERT_EQ(decoder.keys.size(), 2u);
    EXPECT_EQ(decoder.keys.back().code, 27);
    EXPECT_FALSE(decoder.keys.back().alt);
    // No expiry came between: the late key still does not make an Alt key.
    posix::DecoderFeed(decoder, 0x1b, 200 * Ms);
    posix::DecoderFeed(decoder, 'y', 2200 * Ms);
    ASSERT_EQ(decoder.keys.size(), 4u);
    EXPECT_EQ(decoder.keys[2].code, 27);
    EXPECT_EQ(decoder.keys[3].code, 'y');
}

TEST(Cp437, GlyphsOfTheWholePage) {
    struct Case {
        uint8_t code;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
        {'A', U'A'},  {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'},
        {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'},
        {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::Cp437Glyph(c.code), c.glyph) << int{c.code};
    // Apart from NUL and the blank, every code has a glyph of its own.
    for (int a = 1; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) {
            if (a == 0x20 || b == 0x20) continue;
            ASSERT_NE(posix::Cp437Glyph(static_cast<uint8_t>(a)),
                      posix::Cp437Glyph(static_cast<uint8_t>(b))) << a << " " << b;
        }
}

}  // namespace
