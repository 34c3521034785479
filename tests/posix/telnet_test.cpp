// The telnet filter of socket lines: commands out of what the client
// sends, however the reads cut it; FFh doubled on the way out.
#include "platform/posix/line/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvan;

namespace {

// The data the filter gives for stream read in the pieces cuts marks.
std::string Decode(const std::string& stream, const std::vector<size_t>& cuts) {
    // One state serves all the pieces, so a command or a CR cut by the end of a read is finished
    // by the next call. A fresh state for each piece would forget the half already seen.
    posix::TelnetState state;
    std::string data;
    size_t from = 0;
    // The stream's own end is added as the last cut, so empty cuts mean one read of everything.
    // Cuts must rise and stay within the stream: end - from is unsigned and would wrap to a huge
    // length.
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        posix::TelnetDecode(state, reinterpret_cast<const uint8_t*>(stream.data()) + from,
                            end - from, data);
        from = end;
    }
    return data;
}

// stream is what the client sends, data what must be left of it. Both are std::string, not char
// pointers, because some hold NUL bytes.
struct Case {
    const char* name;
    std::string stream;
    std::string data;
};

using namespace std::string_literals;

// Iac, Sb and Se must stay above Cases: objects of one source are initialized in order, and the
// table is built from them.
const std::string Iac = "\xff";
const std::string Sb = Iac + "\xfa", Se = Iac + "\xf0";

// A literal is split after a hex escape when the next character is a hex digit, as in "\xff" "b",
// or the escape would swallow it. The s suffix keeps the bytes after a NUL. A command between CR
// and LF does not part them, so CR, IAC F1h, LF gives one CR; IAC IAC is data and does, so that LF
// stays.
const Case Cases[] = {
    {"plain text", "hello", "hello"},
    {"IAC IAC is the byte FFh", "a" + Iac + Iac + "b" + Iac + Iac, "a\xff" "b\xff"},
    {"DO, DONT, WILL and WONT with their options", Iac + "\xfd\x01" "a" + Iac + "\xfe\x03" + Iac +
                                                       "\xfb\x1f" + Iac + "\xfc\x18" "b",
     "ab"},
    {"an option byte FFh is an option", Iac + "\xfd" + Iac + "x", "x"},
    {"a terminal type", Sb + "\x18\x00xterm"s + Se + "ok", "ok"},
    {"a window size with IAC IAC inside", "<" + Sb + "\x1f\x00\x50"s + Iac + Iac + "\x00\x18"s + Se + ">",
     "<>"},
    {"SE without IAC inside a subnegotiation", Sb + "\x01\xf0\x02" + Se + "q", "q"},
    {"a subnegotiation never closed ends at the next command", Sb + "\x18" "abc" + Iac +
                                                                    "\xfd\x01" "d",
     "d"},
    {"two-byte commands", "1" + Iac + "\xf1" "2" + Iac + "\xf6" "3" + Iac + "\xf9" "4" + Iac +
                              "\xf0" "5" + Iac + "\xf4",
     "12345"},
    {"an IAC before an undefined byte takes it along", "a" + Iac + "Ab", "ab"},
    {"CR NUL and CR LF are one CR", "a\r\0b\r\nc"s, "a\rb\rc"},
    {"a CR before anything else stays apart", "\r\r\na\rb\n", "\r\ra\rb\n"},
    {"a NUL or LF not after a CR passes", "\n\0x"s, "\n\0x"s},
    {"a CR then a command then LF", "\r" + Iac + "\xf1\n", "\r"},
    {"a CR then FFh", "\r" + Iac + Iac + "\n", "\r\xff\n"},
    {"a CR at the very end", "go\r", "go\r"},
};

TEST(Telnet, CommandsAreRemovedWhereverTheReadsEnd) {
    for (const Case& c : Cases) {
        EXPECT_EQ(Decode(c.stream, {}), c.data) << c.name << ": in one read";
        // Cuts run from 1 to size - 1, so no piece is empty: "go\r" is cut at 1, at 2 and at both.
        for (size_t first = 1; first < c.stream.size(); ++first) {
            EXPECT_EQ(Decode(c.stream, {first}), c.data) << c.name << ": cut at " << first;
            for (size_t second = first + 1; second < c.stream.size(); ++second)
                ASSERT_EQ(Decode(c.stream, {first, second}), c.data)
                    << c.name << ": cut at " << first << " and " << second;
        }
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
        EXPECT_EQ(Decode(c.stream, everyByte), c.data) << c.name << ": byte by byte";
    }
}

TEST(Telnet, TheDoorsFFhBytesAreDoubled) {
    const struct {
        std::string bytes, sent;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff" "b\xff", "a\xff\xff\xff\xff" "b\xff\xff"},
    };
    for (const auto& c : cases) {
        // The text already in out shows that TelnetEncode appends and does not replace.
        std::string out = "kept:";
        posix::TelnetEncode(c.bytes, out);
        EXPECT_EQ(out, "kept:" + c.sent);
    }
}

// Every byte but CR (whose NUL or LF after it is telnet's) comes through
// a telnet connection as it was sent.
TEST(Telnet, EveryByteSurvivesTheRoundTrip) {
    std::string bytes;
    // The counter is an int because a byte could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        if (i != '\r') bytes += static_cast<char>(i);
    // Sent twice over, the bytes also put 00h right after FFh, where the doubled FFh must not take
    // the NUL along.
    bytes += bytes;
    std::string sent;
    posix::TelnetEncode(bytes, sent);
    EXPECT_EQ(Decode(sent, {}), bytes);
}

}  // namespace
