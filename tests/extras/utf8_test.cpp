// UTF-8 texts of a door shown in code page 437, and code page 437 kept as
// UTF-8.
#include "door/extras/utf8.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;

// A table of input and expected bytes drives the conversion to code page 437, with the name shown
// on failure; the other tests convert the opposite way and print through a door to the line and
// the local screen. What cannot be shown becomes a question mark.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::string cp437;
};

// The number of marks matters: E2 95 cut off by z costs one, while the five bytes C0 AF ED A0 80
// cost five.
const Utf8Case Utf8Cases[] = {
    {"ASCII and colour sequences pass", "Hi\x1b[1;33m!\r\n", "Hi\x1b[1;33m!\r\n"},
    {"accents and box drawing", "café ╔═╗", "caf\x82 \xc9\xcd\xbb"},
    {"blocks, Greek, the blank at FF", "█▓π\u00a0", "\xdb\xb2\xe3\xff"},
    {"a character code page 437 lacks", "€ ’", "? ?"},
    {"a four-byte character is one mark", "a😀b", "a?b"},
    {"control-code glyphs would act on the terminal", "←♪☺⌂", "????"},
    {"a lone continuation byte", "a\x80z", "a?z"},
    {"a sequence cut short keeps the byte that cut it", "\xe2\x95z", "?z"},
    {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "?????"},
    {"cut at the end", "ok\xe2", "ok?"},
};

TEST(Utf8, TextsInCodePage437) {
    for (const Utf8Case& c : Utf8Cases) EXPECT_EQ(Cp437FromUtf8(c.utf8), c.cp437) << c.name;
}

TEST(Utf8, CodePage437InUtf8AndBack) {
    EXPECT_EQ(Utf8FromCp437("caf\x82 \xc9\xcd\xbb\r\n"), "café ╔═╗\r\n");
    EXPECT_EQ(Utf8FromCp437(std::string("\x01\x1b\x7f", 3)), "\x01\x1b\x7f") << "controls stay";
    std::string upper;
    // All 128 upper codes must survive the round trip, so no two may share one UTF-8 form.
    for (int code = 0x80; code <= 0xFF; ++code) upper.push_back(static_cast<char>(code));
    EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(upper)), upper);
}

TEST_F(CallerTest, Utf8PrintsCodePage437ToBothScreens) {
    StartCaller("1");
    DoorPrintLineUtf8("╔═╗ café");
    EXPECT_EQ(Sent(), "\xc9\xcd\xbb caf\x82\r\n");
    EXPECT_EQ(test::Trimmed(1), "\xc9\xcd\xbb caf\x82");
}

}  // namespace
