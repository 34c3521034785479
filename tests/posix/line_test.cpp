// The caller's line: a device on a pseudo-terminal pair, a handed-over
// descriptor on a socket pair, the interrupt services that go with them.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Everything the far side can read within a moment.
std::string Drain(int fd, size_t atLeast = 0) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, got.size() < atLeast ? 2000 : 100) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// Up to count bytes through ComReady and ComRead, as the door takes them.
std::string ReadLine(size_t count) {
    std::string got;
    for (int idle = 0; got.size() < count && idle < 40;) {
        if (ComReady()) {
            got.push_back(static_cast<char>(ComRead()));
            idle = 0;
        } else {
            TickWait(1);
            ++idle;
        }
    }
    return got;
}

void Put(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

int16_t Open(int16_t port, int16_t fossil = 0) {
    int16_t word = 0;
    ComOpen(port, word, 0, 0, 0, 2, fossil);
    ComWatchCarrier(1);
    return word;
}

class PtyLine : public ::testing::Test {
protected:
    int master = -1, slave = -1;
    std::string slavePath;
    termios before{};

    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
        tcgetattr(slave, &before);
        setenv("MORVAN_COM1", slavePath.c_str(), 1);
    }
    void TearDown() override {
        ComClose();
        if (master >= 0) close(master);
        close(slave);
        unsetenv("MORVAN_COM1");
    }
};

TEST_F(PtyLine, BytesGoBothWaysUntranslated) {
    Open(1);
    EXPECT_EQ(ComCarrierLost(), 0);
    EXPECT_EQ(ComReady(), 0);
    ComSend("Hello\r\n\x1b[0m\n\xfe");
    EXPECT_EQ(Drain(master, 12), "Hello\r\n\x1b[0m\n\xfe");  // raw: no LF to CR LF
    Put(master, "a\r\x03\x1b\xff");
    EXPECT_EQ(ReadLine(5), "a\r\x03\x1b\xff");  // no CR to LF, no signal keys
    EXPECT_EQ(ComReady(), 0);
}

TEST_F(PtyLine, TheOriginalModesComeBackAtClose) {
    Open(1);
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    ComClose();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST_F(PtyLine, ABigSendArrivesWholeAndInOrder) {
    Open(1);
    std::string text;
    for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('A' + i % 26));
    std::string got;
    std::thread reader([&] { got = Drain(master, text.size()); });
    ComSend(text);
    reader.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
}

TEST_F(PtyLine, NothingReceivedIsLostWhileTheDoorDoesNotRead) {
    Open(1);
    std::string sent;
    for (int i = 0; i < 40000; ++i) sent.push_back(static_cast<char>('a' + i % 23));
    std::thread writer([&] { Put(master, sent); });
    TickWait(4);  // the door busy elsewhere: the machine takes in what fits
    std::string got = ReadLine(sent.size());
    writer.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

TEST_F(PtyLine, HangingUpTheOtherSideLosesTheCarrier) {
    Open(1);
    ComWatchCarrier(2);
    Put(master, "x");
    TickWait(1);
    close(master);
    master = -1;
    EXPECT_EQ(ComCarrierLost(), 1);
    EXPECT_EQ(ComReady(), 0);  // watching the carrier: nothing more to read
    ComSend("nobody is there");  // returns instead of waiting
    EXPECT_EQ(ComCarrierLost(), 1);
}

TEST_F(PtyLine, PurgeDiscardsWhatWasReceived) {
    Open(1);
    Put(master, "old bytes");
    TickWait(1);
    ComPurge();
    EXPECT_EQ(ComReady(), 0);
    Put(master, "new");
    EXPECT_EQ(ReadLine(3), "new");
    Put(master, "again");
    TickWait(1);
    Registers in, out;
    in.ax = 0x0A00;  // the FOSSIL purge call purges as well
    IntCallX(0x14, in, out);
    EXPECT_EQ(ComReady(), 0);
}

TEST(Line, NoPortOpensNoLine) {
    int16_t word = 0;
    ComOpen(0, word, 0, 0, 0, 0, 0);
    EXPECT_EQ(ComCarrierLost(), 0);
    EXPECT_EQ(ComReady(), 0);
    ComSend("nowhere");
    ComClose();
}

TEST(Line, ADeviceThatCannotBeOpenedIsALostCarrier) {
    setenv("MORVAN_COM2", "/nonexistent/ttyS9", 1);
    size_t reports = posix::ReportsSoFar().size();
    Open(2);
    ASSERT_EQ(posix::ReportsSoFar().size(), reports + 1);
    const std::string& report = posix::ReportsSoFar().back();
    EXPECT_NE(report.find("/nonexistent/ttyS9"), std::string::npos) << report;
    EXPECT_NE(report.find("No such file"), std::string::npos) << report;
    EXPECT_EQ(ComCarrierLost(), 1);
    EXPECT_EQ(ComReady(), 0);
    ComSend("lost");
    ComSetDtr(0);
    ComClose();
    unsetenv("MORVAN_COM2");
}

class SocketLine : public ::testing::Test {
protected:
    int door = -1, peer = -1;
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        door = fds[0];
        peer = fds[1];
        setenv("MORVAN_COM1", ("fd:" + std::to_string(door)).c_str(), 1);
        setenv("MORVAN_COM3", "/dev/null", 1);
    }
    void TearDown() override {
        ComClose();
        close(door);
        if (peer >= 0) close(peer);
        unsetenv("MORVAN_COM1");
        unsetenv("MORVAN_COM3");
    }
};

TEST_F(SocketLine, TheFossilAnswersOnlyForADescriptorPort) {
    struct Case {
        uint16_t dx;
        uint16_t ax;
    } cases[] = {{0, 0x1954}, {2, 0x0400}, {3, 0x0400}};  // COM1 fd:, COM3 a device, COM4 unset
    for (const Case& c : cases) {
        Registers in, out;
        in.ax = 0x0400;
        in.dx = c.dx;
        IntCallX(0x14, in, out);
        EXPECT_EQ(out.ax, c.ax) << c.dx;
    }
    EXPECT_EQ(Open(1, 1), 0x1954);
}

TEST_F(SocketLine, BytesGoBothWaysAndTheSocketStaysBlocking) {
    int flagsBefore = fcntl(door, F_GETFL);
    Open(1, 1);
    ComSend("to the caller");
    EXPECT_EQ(Drain(peer, 13), "to the caller");
    Put(peer, "from\r");
    EXPECT_EQ(ReadLine(5), "from\r");
    EXPECT_EQ(fcntl(door, F_GETFL), flagsBefore);  // the BBS's descriptor is not changed
}

TEST_F(SocketLine, DroppingDtrShutsTheConnectionDown) {
    Open(1, 1);
    ComSetDtr(0);
    char byte;
    EXPECT_EQ(read(peer, &byte, 1), 0);  // the caller sees the end
    ComSetDtr(1);
    EXPECT_EQ(ComCarrierLost(), 1);
}

TEST_F(SocketLine, ThePeerClosingLosesTheCarrier) {
    Open(1, 1);
    EXPECT_EQ(ComCarrierLost(), 0);
    close(peer);
    peer = -1;
    EXPECT_EQ(ComCarrierLost(), 1);
    ComSend("gone");  // no SIGPIPE, no wait
}

TEST(Interrupts, NoDesqviewAnswers) {
    Registers in, out;
    in.ax = 0x2B01;
    in.cx = 0x4445;
    in.dx = 0x5351;
    in.bx = 0x0002;
    IntCallX(0x21, in, out);
    EXPECT_FALSE(out.bx == 0x0002 || (out.bx >= 0x0200 && out.bx <= 0x7FFF));
    EXPECT_EQ(out.ax & 0xFF, 0xFF);
}

}  // namespace
