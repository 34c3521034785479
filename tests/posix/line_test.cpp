// The caller's line: a device on a pseudo-terminal pair, a handed-over
// descriptor on a socket pair, the interrupt services that go with them.
#include "platform/posix/line/line.h"
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/posix/line_peer.h"
#include "tests/posix/temp_dir.h"

using namespace morvan;

namespace {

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
    posix::LineFlush();  // as the door's next wait does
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
    posix::LineFlush();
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

// The door's sends are gathered into few writes; the caller still has
// every byte before the door blocks in a wait.
TEST_F(PtyLine, WhatWasSentReachesTheCallerBeforeAWaitBlocks) {
    Open(1);
    std::thread caller([&] {
        if (Drain(master, 7) == "Press a") Put(master, "k");  // answers only what it saw
    });
    ComSend("Press ");
    ComSend("a");
    int64_t start = posix::MonoNs();
    posix::WaitUntil(start + 5000 * posix::NsPerMs, true);  // a key wait: ends at input
    caller.join();
    EXPECT_LT(posix::MonoNs() - start, 4000 * posix::NsPerMs);
    EXPECT_EQ(ReadLine(1), "k");
}

// A door that only polls (a reply awaited with ComReady, no wait) gets its
// bytes out too, once they have waited about a frame.
TEST_F(PtyLine, APollingDoorsOutputGoesOutWithinAFrame) {
    Open(1);
    ComSend("?");
    std::string got;
    std::thread caller([&] {
        got = Drain(master, 1);
        Put(master, "!");  // the reply
    });
    for (int64_t until = posix::MonoNs() + 3000 * posix::NsPerMs; posix::MonoNs() < until && !ComReady();)
        usleep(1000);
    caller.join();
    EXPECT_EQ(got, "?");
    EXPECT_EQ(ReadLine(1), "!");
}

// Small and big sends mixed, with the caller reading as it likes: one
// stream, in order.
TEST_F(PtyLine, SendsOfEverySizeArriveInOrder) {
    Open(1);
    std::string expected;
    char next = 'a';
    auto text = [&](size_t size) {
        std::string t;
        for (size_t i = 0; i < size; ++i, next = next == 'z' ? 'a' : static_cast<char>(next + 1)) t += next;
        expected += t;
        return t;
    };
    std::vector<size_t> sizes = {1, 12, 12, 70000, 5, 65536, 12, 131072, 3, 65535, 12};
    sizes.insert(sizes.end(), 5000, 12);
    size_t total = 0;
    for (size_t size : sizes) total += size;
    std::string got;
    std::thread caller([&] { got = Drain(master, total); });
    for (size_t size : sizes) ComSend(text(size));
    posix::LineFlush();
    caller.join();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// The FOSSIL's purge of its transmit buffer drops what the caller has not
// taken yet; the receive purge and ComPurge leave output alone.
TEST_F(PtyLine, OnlyTheTransmitPurgeDropsOutput) {
    struct Case {
        uint16_t ax;  // 0: ComPurge
        const char* arrives;
    } cases[] = {{0x0900, "after"}, {0x0A00, "before after"}, {0, "before after"}};
    Open(1);
    for (const Case& c : cases) {
        ComSend("before ");
        if (c.ax == 0) {
            ComPurge();
        } else {
            Registers in, out;
            in.ax = c.ax;
            IntCallX(0x14, in, out);
        }
        ComSend("after");
        posix::LineFlush();
        EXPECT_EQ(Drain(master, 5), c.arrives) << c.ax;
    }
}

// Closing the line and dropping DTR both come after what was sent.
TEST_F(PtyLine, CloseSendsWhatWasQueuedFirst) {
    Open(1);
    ComSend("last words");
    ComClose();
    EXPECT_EQ(Drain(master, 10), "last words");
}

// A caller who stopped reading cannot hold the close up: it gives the
// queued output its time and ends, and the modes come back.
TEST_F(PtyLine, ClosingAStoppedLineEnds) {
    Open(1);
    tcflow(slave, TCOOFF);
    ComSend("never taken");
    ComClose();
    tcflow(slave, TCOON);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// Raising or dropping DTR gives a stopped line its moment, drops what it
// would not take and goes on; the call's later output is not given up.
TEST_F(PtyLine, ADtrChangeOnAStoppedLineKeepsTheCallsOutput) {
    Open(1);
    tcflow(slave, TCOOFF);
    ComSend("held ");
    ComSetDtr(1);
    tcflow(slave, TCOON);
    ComSend("later");
    posix::LineFlush();
    EXPECT_EQ(Drain(master, 5), "later");
}

// A caller who typed more than the door has read and then hung up: the
// hang-up shows although the door's receive buffer is full.
TEST_F(PtyLine, AHangUpShowsBehindAFullReceiveBuffer) {
    Open(1);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const std::string flood(4096, 'k');
    for (int full = 0; full < 3;) {  // until neither the door nor the kernel takes more
        full = write(master, flood.data(), flood.size()) > 0 ? 0 : full + 1;
        TickWait(1);
    }
    close(master);
    master = -1;
    EXPECT_EQ(ComCarrierLost(), 1);
    EXPECT_EQ(ComRead(), 'k');  // what came before it is still there to read
}

TEST(Line, NoPortOpensNoLine) {
    int16_t word = 0;
    ComOpen(0, word, 0, 0, 0, 0, 0);
    EXPECT_EQ(ComCarrierLost(), 0);
    EXPECT_EQ(ComReady(), 0);
    ComSend("nowhere");
    ComClose();
}

TEST_F(PtyLine, AHandedOverTerminalIsRawForTheCallAndGivenBack) {
    setenv("MORVAN_COM1", ("fd:" + std::to_string(slave)).c_str(), 1);
    int flagsBefore = fcntl(slave, F_GETFL);
    EXPECT_EQ(Open(1, 1), 0x1954);  // the FOSSIL driver, as every descriptor line
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    EXPECT_EQ(cfgetispeed(&during), cfgetispeed(&before));
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CRTSCTS), before.c_cflag & (CSIZE | PARENB | CRTSCTS));
    Put(master, "a\r");
    EXPECT_EQ(ReadLine(2), "a\r");  // Enter stays CR and is not echoed
    ComSend("x\n");
    posix::LineFlush();
    EXPECT_EQ(Drain(master, 2), "x\n");
    EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);  // the BBS's descriptor keeps its flags
    ComClose();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_NE(fcntl(slave, F_GETFD), -1);  // and stays open: it is the BBS's
}

// An ending signal while the caller's terminal has stopped taking output
// (flow control held off): the ending's own send gives up, the modes come
// back.
TEST_F(PtyLine, AnEndingSignalEndsADoorWhoseLineStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int sig = 0;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        sig = s;
        EXPECT_EXIT(
            {
                posix::SignalsStart();
                auto ending = +[] {
                    MachineEnding();
                    ComSend("goodbye");
                };
                MachineSetEndHandlers(ending, ending);
                Open(1);
                tcflow(slave, TCOOFF);
                std::thread([] {
                    usleep(200000);
                    kill(getpid(), sig);
                }).detach();
                ComSend("never taken");
                MultitaskerRelease();  // the door's next wait; a hang-up gives it up at once
                ComReady();            // and the door's next poll ends it
                std::exit(3);  // nothing ended the door
            },
            ::testing::ExitedWithCode(0), "")
            << s;
        tcflow(slave, TCOON);
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
}

// Every line setting is parsed here and nowhere else.
TEST(LineSetting, OneTextGivesOneDescriptionOrAClearError) {
    struct Case {
        const char* text;
        bool valid;
        posix::LineForm form;
        int descriptor;
    } cases[] = {
        {"/dev/ttyS0", true, posix::LineForm::Device, -1},
        {"fd:0", true, posix::LineForm::Descriptor, 0},
        {"fd:17", true, posix::LineForm::Descriptor, 17},
        {"fd:abc", false, {}, 0},
        {"fd:", false, {}, 0},
        {"fd:-1", false, {}, 0},
        {"fd:3x", false, {}, 0},
        {"fd:99999999999", false, {}, 0},
        {"ttyS0", false, {}, 0},
    };
    for (const Case& c : cases) {
        posix::LineDescription line;
        std::string error;
        ASSERT_EQ(posix::ParseLineSetting(c.text, line, error), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(line.form, c.form) << c.text;
        if (c.form == posix::LineForm::Descriptor) EXPECT_EQ(line.descriptor, c.descriptor);
        else EXPECT_EQ(line.path, c.text);
    }
}

TEST(LineSetting, TheLineForEveryCallWinsThenThePortsOwnThenTheDropFiles) {
    auto describe = [](int16_t port) {
        posix::LineDescription line;
        std::string error;
        if (!posix::DescribePort(port, line, error)) return "refused: " + error;
        std::string telnet = line.telnet ? " telnet" : "";
        return line.form == posix::LineForm::Device ? line.path
                                                    : "fd:" + std::to_string(line.descriptor) + telnet;
    };
    EXPECT_EQ(describe(7), "/dev/ttyS6");  // the default device
    ComInheritLine(7, 5);
    EXPECT_EQ(describe(7), "fd:5 telnet");
    setenv("MORVAN_COM7", "/dev/ttyUSB0", 1);
    EXPECT_EQ(describe(7), "/dev/ttyUSB0");
    setenv("MORVAN_LINE", "fd:0", 1);
    EXPECT_EQ(describe(7), "fd:0 telnet");
    EXPECT_EQ(describe(40), "fd:0 telnet");  // whatever port the drop file names
    setenv("MORVAN_TELNET", "0", 1);
    EXPECT_EQ(describe(7), "fd:0");
    unsetenv("MORVAN_LINE");
    unsetenv("MORVAN_COM7");
    unsetenv("MORVAN_TELNET");
    EXPECT_EQ(describe(7), "fd:5 telnet");
    EXPECT_NE(describe(40).find("refused: no line for this port: set MORVAN_COM40"), std::string::npos);
    EXPECT_EQ(describe(-1), "refused: no such port");
}

// Each kind of line found behind a setting gets its own row of operations.
TEST(LineSetting, TheKindComesFromWhatIsActuallyThere) {
    int pair[2], pipeEnds[2], master = -1, slave = -1;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct Case {
        std::string setting;
        const char* telnet;
        posix::LineKind kind;
    } cases[] = {
        {name, "1", posix::LineKind::TtyDevice},
        {"fd:" + std::to_string(slave), "1", posix::LineKind::DescriptorTerminal},
        {"fd:" + std::to_string(pair[0]), "1", posix::LineKind::TelnetSocket},
        {"fd:" + std::to_string(pair[0]), "0", posix::LineKind::DescriptorSocket},
        {"fd:" + std::to_string(pipeEnds[0]), "1", posix::LineKind::DescriptorPipe},
    };
    for (const Case& c : cases) {
        setenv("MORVAN_COM1", c.setting.c_str(), 1);
        setenv("MORVAN_TELNET", c.telnet, 1);
        Open(1);
        EXPECT_EQ(posix::LineHeld().kind, c.kind) << c.setting;
        ComClose();
    }
    unsetenv("MORVAN_COM1");
    unsetenv("MORVAN_TELNET");
    for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1], master, slave}) close(fd);
}

// A setting that names no line, or something that is not one: the start
// fails with the reason, and nothing is ever written to it.
TEST(RefusedLine, IsAFailedStartAndIsNeverWritten) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's directory
    TempDir dir;
    std::string file = (dir.path / "notes.txt").string();
    std::ofstream(file) << "keep me";
    int fileFd = open(file.c_str(), O_RDWR);
    int nullFd = open("/dev/null", O_RDWR);
    ASSERT_GE(fileFd, 0);
    ASSERT_GE(nullFd, 0);
    struct Case {
        std::string setting;  // MORVAN_COM<port>; empty for none
        int16_t port;
        std::string says;
    } cases[] = {
        {file, 1, "COM1: " + file + " is not a serial line or terminal"},
        {dir.path.string(), 1, "is not a serial line or terminal"},
        {"/dev/null", 1, "COM1: /dev/null is not a serial line or terminal"},
        {"/nonexistent/ttyS9", 1, "cannot open /nonexistent/ttyS9: No such file"},
        {"fd:" + std::to_string(fileFd), 1, "COM1: fd:[0-9]+ is not a socket, pipe or terminal"},
        {"fd:" + std::to_string(nullFd), 1, "COM1: fd:[0-9]+ is not a socket, pipe or terminal"},
        {"fd:987", 1, "fd:987: descriptor not open"},
        {"fd:abc", 1, "MORVAN_COM1=fd:abc: .*descriptor number"},
        {"fd:", 1, "descriptor number"},
        {"fd:-1", 1, "descriptor number"},
        {"", -1, "COM-1: no such port"},
        {"", 12, "COM12: no line for this port: set MORVAN_COM12 or MORVAN_LINE"},
    };
    for (const Case& c : cases) {
        std::string variable = "MORVAN_COM" + std::to_string(c.port);
        if (!c.setting.empty()) setenv(variable.c_str(), c.setting.c_str(), 1);
        EXPECT_EXIT(Open(c.port), ::testing::ExitedWithCode(1), c.says) << c.setting;
        unsetenv(variable.c_str());
    }
    // fd:0 reads standard input and writes standard output: a pipe in front
    // does not make a file behind it a line.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    setenv("MORVAN_COM1", "fd:0", 1);
    EXPECT_EXIT((dup2(pipeEnds[0], 0), dup2(fileFd, 1), Open(1)), ::testing::ExitedWithCode(1),
                "COM1: fd:0 is not a socket, pipe or terminal");
    unsetenv("MORVAN_COM1");
    for (int fd : {pipeEnds[0], pipeEnds[1], nullFd}) close(fd);
    close(fileFd);
    std::stringstream kept;
    kept << std::ifstream(file).rdbuf();
    EXPECT_EQ(kept.str(), "keep me");
}

// A socket whose peer stops reading: the door is asked at every turn of
// the wait; once it is ending, its sends give up and never ask again.
TEST(StalledLine, ASocketThatTakesNothingServesTheDoorUntilItEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int asked = 0;
    EXPECT_EXIT(
        {
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::exit(4);
            int small = 4096;
            setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setenv("MORVAN_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
            Open(1, 1);
            MachineSetStalledHandler(+[] {
                if (++asked == 3) MachineEnding();
            });
            ComSend(std::string(1 << 20, 'x'));
            ComSend(std::string(1 << 20, 'y'));  // ending: gives up at once
            std::exit(asked == 3 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LineFaults, AreToldOnceNotPerCall) {
    size_t before = posix::ReportsSoFar().size();
    for (int i = 0; i < 3; ++i) posix::ReportLineFault(posix::LineFault::ModemLines, "Input/output error");
    ASSERT_EQ(posix::ReportsSoFar().size(), before + 1);
    EXPECT_NE(posix::ReportsSoFar().back().find("modem lines"), std::string::npos);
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
    posix::LineFlush();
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

TEST_F(SocketLine, TheHangUpComesAfterWhatWasSent) {
    Open(1, 1);
    ComSend("goodbye");
    ComSetDtr(0);
    EXPECT_EQ(Drain(peer, 7), "goodbye");
    char byte;
    EXPECT_EQ(read(peer, &byte, 1), 0);  // and then the end
}

// A display asks after every piece; it still learns of the hang-up.
TEST_F(SocketLine, ADoorSendingBetweenItsCarrierChecksSeesTheHangUp) {
    Open(1, 1);
    ComSend("piece");
    EXPECT_EQ(ComCarrierLost(), 0);
    close(peer);
    peer = -1;
    bool lost = false;
    for (int64_t until = posix::MonoNs() + 2000 * posix::NsPerMs; !lost && posix::MonoNs() < until;) {
        ComSend("piece");
        lost = ComCarrierLost() != 0;
    }
    EXPECT_TRUE(lost);
}

TEST_F(SocketLine, ThePeerClosingLosesTheCarrier) {
    Open(1, 1);
    EXPECT_EQ(ComCarrierLost(), 0);
    close(peer);
    peer = -1;
    TickWait(1);  // looks in a row share one poll; the first after a wait sees it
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

// A door that has just polled asks the line and the keyboard from that
// poll (a display's key check after every piece): held, a byte that came
// after it waits for the next poll.
TEST_F(SocketLine, AHeldPollAnswersFromTheLastOne) {
    Open(1, 1);
    EXPECT_EQ(ComReady(), 0);
    Put(peer, "x");
    pollfd arrived{door, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 1000), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past a poll's freshness
    MachineHoldPoll(1);
    EXPECT_EQ(ComReady(), 0);
    MachineHoldPoll(0);
    EXPECT_EQ(ComReady(), 1);
    EXPECT_EQ(ComRead(), 'x');
}

}  // namespace
