// The filters on a real line: telnet on a socket, UTF-8 on any line, as the
// door's ComSend and ComRead meet them, with the system cutting reads and
// writes wherever it likes.
#include "platform/posix/line/line.h"
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/posix/line_peer.h"

using namespace morvan;

namespace {

using namespace std::string_literals;

const std::string Iac = "\xff";

// Everything the door can read now, as it takes it.
std::string ReadAll() {
    std::string got;
    ComCarrierLost();  // reads the line at once, where a poll may wait its turn
    while (ComReady()) got.push_back(static_cast<char>(ComRead()));
    return got;
}

// The pieces reach the door one read each: each is in the socket, and
// taken in, before the next is written.
std::string ReadInPieces(int peer, const std::vector<std::string>& pieces) {
    std::string got;
    for (const std::string& piece : pieces) {
        Put(peer, piece);
        got += ReadAll();
    }
    return got;
}

class FilteredSocket : public ::testing::Test {
protected:
    int door = -1, peer = -1;
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        door = fds[0];
        peer = fds[1];
        setenv("MORVAN_COM1", ("fd:" + std::to_string(door)).c_str(), 1);
    }
    void TearDown() override {
        ComClose();
        ComSetAvatar(0);
        close(door);
        close(peer);
        for (const char* name : {"MORVAN_COM1", "MORVAN_TELNET", "MORVAN_CHARSET"}) unsetenv(name);
    }
};

TEST_F(FilteredSocket, TheDoorReadsOnlyTheCallersDataHoweverTheReadsCut) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string data;
    } cases[] = {
        {"a negotiation cut after IAC and after its verb", {"a" + Iac, "\xfb", "\x18" "b"}, "ab"},
        {"a subnegotiation with IAC IAC inside, cut in it",
         {"<" + Iac + "\xfa\x1f\x00\x50"s + Iac, Iac + "\x00\x18"s + Iac, "\xf0>"}, "<>"},
        {"IAC IAC cut in two is one FFh", {"x" + Iac, Iac + "y"}, "x\xffy"},
        {"CR NUL and CR LF cut after the CR", {"1\r", "\0" "2\r"s, "\n3"}, "1\r2\r3"},
        {"a read of commands only gives nothing", {Iac + "\xfd\x01" + Iac + "\xf1", "z"}, "z"},
    };
    for (const auto& c : cases) {
        Open(1, 1);
        EXPECT_EQ(ReadInPieces(peer, c.pieces), c.data) << c.name;
        ComClose();
    }
}

// A purge that falls inside a command or a character: what follows it is
// still read as the rest of that command or character, never as keys.
TEST_F(FilteredSocket, APurgeInsideACommandOrACharacterLeavesNoKeys) {
    struct Case {
        const char* name;
        const char* charset;
        std::string before, after, data;
    } cases[] = {
        {"a negotiation cut after its verb", "cp437", "a" + Iac + "\xfb", "\x18" "b", "b"},
        {"a subnegotiation cut inside", "cp437", "<" + Iac + "\xfa\x1f\x00"s, "\x50" + Iac + "\xf0>", ">"},
        {"a UTF-8 character cut after its lead", "utf-8", "\xe2\x96", "\x91z", "z"},
    };
    for (const auto& c : cases) {
        setenv("MORVAN_CHARSET", c.charset, 1);
        Open(1, 1);
        Put(peer, c.before);
        ComPurge();
        Put(peer, c.after);
        EXPECT_EQ(ReadAll(), c.data) << c.name;
        ComClose();
    }
}

// What one call left half read, a subnegotiation and a UTF-8 character,
// is no part of the next call on the same socket.
TEST_F(FilteredSocket, EachCallStartsItsFiltersAfresh) {
    setenv("MORVAN_CHARSET", "utf-8", 1);
    Open(1, 1);
    EXPECT_EQ(ReadInPieces(peer, {"x\xe2\x96", Iac + "\xfa\x18"}), "x");
    ComClose();
    Open(1, 1);
    EXPECT_EQ(ReadInPieces(peer, {"\x91z"}), "z");
}

TEST_F(FilteredSocket, TheDoorsFFhGoesOutDoubledOnlyToATelnetPeer) {
    Open(1, 1);
    ComSend("a\xff" "b");
    posix::LineFlush();  // as the door's next wait does
    EXPECT_EQ(Drain(peer, 4), "a\xff\xff" "b");
    ComClose();
    setenv("MORVAN_TELNET", "0", 1);
    Open(1, 1);
    Put(peer, "\xff\xfb\x18");  // no telnet: bytes as they come
    EXPECT_EQ(ReadAll(), "\xff\xfb\x18");
    ComSend("a\xff" "b");
    posix::LineFlush();
    EXPECT_EQ(Drain(peer, 3), "a\xff" "b");
}

TEST(TelnetSend, AByteCountsAsSentOnlyWhenItsWholeFormIs) {
    struct Case {
        std::string bytes;
        size_t put;
        size_t carried;
        bool halfSent;
    } cases[] = {
        {"abc", 2, 2, false},
        {"a\xff" "b", 1, 1, false},
        {"a\xff" "b", 2, 1, true},
        {"a\xff" "b", 3, 2, false},
        {"a\xff" "b", 4, 3, false},
        {"\xff\xff", 1, 0, true},
        {"\xff\xff", 3, 1, true},
        {"\xff\xff", 4, 2, false},
    };
    for (const Case& c : cases) {
        bool halfSent = !c.halfSent;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(posix::TelnetBytesCarried(bytes, c.bytes.size(), c.put, halfSent), c.carried)
            << c.bytes << " " << c.put;
        EXPECT_EQ(halfSent, c.halfSent) << c.bytes << " " << c.put;
    }
}

// A peer that reads only once the door's sends have filled the socket:
// the system then takes a part at a time, cut at any byte (between the
// two IACs of an FFh too, with a send buffer of an odd size and text of
// mostly FFh), and every byte still arrives once.
TEST_F(FilteredSocket, ASendTheSocketCutsShortArrivesWhole) {
    int odd = 4097;
    ASSERT_EQ(setsockopt(door, SOL_SOCKET, SO_SNDBUF, &odd, sizeof odd), 0);
    Open(1, 1);
    std::string text, wire;
    for (int i = 0; i < 300000; ++i) text.push_back(i % 7 == 0 ? 'a' : '\xff');
    for (char c : text) wire += c == '\xff' ? "\xff\xff" : "a";
    std::string got;
    std::thread reader([&] {
        usleep(20000);
        char buffer[977];
        while (got.size() < wire.size()) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0) return;
            got.append(buffer, static_cast<size_t>(n));
            usleep(50);  // slower than the door, so that it keeps waiting
        }
    });
    ComSend(text);
    posix::LineFlush();
    reader.join();
    EXPECT_EQ(got.size(), wire.size());
    EXPECT_TRUE(got == wire);
}

// UTF-8 goes above telnet: the door's FFh is a glyph before it could be an
// IAC, and a negotiation inside a character is gone before the character
// is read.
TEST_F(FilteredSocket, Utf8OnATelnetSocketIsTranslatedInsideTheTelnetFilter) {
    setenv("MORVAN_CHARSET", "utf-8", 1);
    Open(1, 1);
    ComSend("\xff\x82\xc4");
    posix::LineFlush();
    EXPECT_EQ(Drain(peer, 7), "\u00a0\u00e9\u2500");
    EXPECT_EQ(ReadInPieces(peer, {"\xc3", Iac + "\xfb\x18", "\xa9" "a" + Iac + Iac}), "\x82" "a");
}

TEST_F(FilteredSocket, AnAvatarCallersCommandsPassAsTheyAre) {
    setenv("MORVAN_CHARSET", "utf-8", 1);
    const std::string command = "\x16\x01\x8f";  // Ctrl-V Ctrl-A: the attribute 8Fh
    ComSetAvatar(1);  // as the door says it, before the line opens
    Open(1, 1);
    ComSend(command);
    posix::LineFlush();
    EXPECT_EQ(Drain(peer, 3), command);
    ComSetAvatar(0);
    ComSend(command);
    posix::LineFlush();
    EXPECT_EQ(Drain(peer, 8), "\u25ac\u263a\u00c5");
}

TEST(Utf8Line, AnyKindOfLineTranslates) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    setenv("MORVAN_COM1", name, 1);
    setenv("MORVAN_CHARSET", "UTF8", 1);
    Open(1, 1);
    ComSend("\xb0 \xfe");
    posix::LineFlush();
    EXPECT_EQ(Drain(master, 7), "\u2591 \u25a0");
    EXPECT_EQ(ReadInPieces(master, {"\xe2\x96", "\x91\xf0\x9f\x98\x80!"}), "\xb0!");  // no CP437 emoji
    ComClose();
    unsetenv("MORVAN_CHARSET");
    Open(1, 1);
    ComSend("\xb0");
    posix::LineFlush();
    EXPECT_EQ(Drain(master, 1), "\xb0");
    ComClose();
    unsetenv("MORVAN_COM1");
    close(master);
    close(slave);
}

TEST(CharsetSetting, NamesInAnyCase) {
    struct Case {
        const char* text;
        bool valid;
        bool utf8;
    } cases[] = {
        {"cp437", true, false}, {"CP437", true, false}, {"ibm437", true, false},
        {"437", true, false},   {"utf-8", true, true},  {"UTF-8", true, true},
        {"utf8", true, true},   {"Utf8", true, true},   {"latin1", false, false},
        {"utf-16", false, false}, {" utf-8", false, false}, {"utf-8 ", false, false},
    };
    for (const Case& c : cases) {
        bool utf8 = !c.utf8;
        ASSERT_EQ(posix::ParseCharsetSetting(c.text, utf8), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(utf8, c.utf8) << c.text;
        }
    }
}

TEST(CharsetSetting, ABadOneIsAFailedStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("MORVAN_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    setenv("MORVAN_CHARSET", "latin1", 1);
    EXPECT_EXIT(Open(1, 1), ::testing::ExitedWithCode(1),
                "COM1: MORVAN_CHARSET=latin1: the caller's character set is cp437 or utf-8");
    unsetenv("MORVAN_CHARSET");
    unsetenv("MORVAN_COM1");
    close(fds[0]);
    close(fds[1]);
}

// A send the stalled handler makes while a UTF-8 send waits for the socket
// is translated apart: the waiting send's rest is still its own text, and
// the handler's comes whole between.
TEST_F(FilteredSocket, ASendFromTheStalledHandlerLeavesAWaitingUtf8SendWhole) {
    setenv("MORVAN_CHARSET", "utf-8", 1);
    int small = 4096;
    setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    Open(1, 1);
    static bool sent;
    sent = false;
    constexpr size_t Shades = 1 << 16, Accents = 1 << 15;
    MachineSetStalledHandler(+[] {
        if (sent) return;
        sent = true;
        ComSend(std::string(Accents, '\x82'));
    });
    std::string got;
    std::thread reader([&] { got = Drain(peer, 3 * Shades + 2 * Accents); });
    ComSend(std::string(Shades, '\xb0'));
    posix::LineFlush();
    reader.join();
    MachineSetStalledHandler(nullptr);
    ASSERT_TRUE(sent);
    std::string accents, shades;
    for (size_t i = 0; i < Accents; ++i) accents += "\u00e9";
    for (size_t i = 0; i < Shades; ++i) shades += "\u2591";
    const size_t at = got.find("\u00e9");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(got.compare(at, accents.size(), accents) == 0);
    got.erase(at, accents.size());
    EXPECT_TRUE(got == shades) << "the waiting send's rest was changed";
}

}  // namespace
