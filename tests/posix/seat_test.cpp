// A headless node's seat on the real machine: the private socket and its
// name, who may sit, keys from the one keyboard, the menu prompt's rule, a
// watcher too slow to read. Each case runs in a child of its own, as the
// seat is the process's one.
#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

#include "platform/calllog.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "tests/posix/temp_dir.h"
#include "watch/watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

using namespace morvan;

namespace {

using namespace posix;

int32_t ViewNode = 7;
std::string ViewCaller = "Jane Doe";

CallView View() {
    CallView view;
    view.node = ViewNode;
    view.caller = ViewCaller;
    view.line = "2400 Baud";
    view.minutesLeft = 42;
    return view;
}

std::string Line(int16_t) { return "node=7"; }

// Runs body in a child process, so each case starts without a seat.
void InChild(const std::function<void(const std::string& dir)>& body) {
    TempDir temp;
    std::string dir = (temp.path / "seats").string();
    pid_t child = fork();
    if (child == 0) {
        setenv("MORVAN_SEAT_DIR", dir.c_str(), 1);
        MachineSetCallReport(Line, View);
        SysopTerminalActive();  // no terminal here: headless
        body(dir);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Connections to a listening socket until its queue is full: a peer too
// busy to take another.
void FillQueue(const sockaddr_un& address) {
    for (int queued = 0; queued < 8; ++queued) {
        int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    }
}

int Connect(const std::string& path) {
    sockaddr_un address = AddressOf(path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, uint8_t type, const std::string& payload) {
    std::string packet = SeatPacket(type, payload);
    ASSERT_EQ(write(fd, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
}

std::string Key(int16_t code, bool alt) { return SeatKey(code, alt); }

// The next message from the door, pumping the door meanwhile.
bool Next(int fd, std::string& buffer, uint8_t& type, std::string& payload) {
    bool broken = false;
    for (int round = 0; round < 200; ++round) {
        if (SeatTake(buffer, type, payload, broken)) return true;
        SeatPump(true);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char chunk[16384];
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
    }
    return false;
}

int Sit(const std::string& path, std::string& buffer, char& role) {
    int fd = Connect(path);
    EXPECT_GE(fd, 0);
    Send(fd, SeatHello, std::string(1, char(SeatSit)));
    uint8_t type = 0;
    std::string payload;
    EXPECT_TRUE(Next(fd, buffer, type, payload));
    EXPECT_EQ(type, SeatRole);
    role = payload.empty() ? '?' : payload[0];
    return fd;
}

TEST(SeatPackets, WholeMessagesOnlyAndNoOversizedOnes) {
    std::string buffer = SeatPacket(SeatKeys, "abc") + SeatPacket(SeatHello, "") + "K";
    uint8_t type = 0;
    std::string payload;
    bool broken = false;
    ASSERT_TRUE(SeatTake(buffer, type, payload, broken));
    EXPECT_EQ(type, SeatKeys);
    EXPECT_EQ(payload, "abc");
    ASSERT_TRUE(SeatTake(buffer, type, payload, broken));
    EXPECT_EQ(payload, "");
    EXPECT_FALSE(SeatTake(buffer, type, payload, broken));  // a header's first byte only
    buffer = std::string("K\xff\xff", 3);
    EXPECT_FALSE(SeatTake(buffer, type, payload, broken));
    EXPECT_TRUE(broken);
}

TEST(Seat, PrivateSocketNamedByTheNodeGoneAtTheEnd) {
    InChild([](const std::string& dir) {
        SeatPump(true);
        struct stat st{};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(SeatPath(), dir + "/7");
        ASSERT_EQ(lstat(SeatPath().c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        int lister = Connect(SeatPath());
        Send(lister, SeatHello, std::string(1, char(SeatList)));
        std::string buffer, payload;
        uint8_t type = 0;
        ASSERT_TRUE(Next(lister, buffer, type, payload));
        EXPECT_EQ(type, SeatInfo);
        EXPECT_EQ(payload.substr(0, payload.rfind('\t', payload.rfind('\t') - 1)), "Jane Doe\t2400 Baud\t42");
        char role = 0;
        std::string seen;
        int watcher = Sit(SeatPath(), seen, role);
        SeatClose("the door ended");
        EXPECT_NE(lstat((dir + "/7").c_str(), &st), 0);
        while (Next(watcher, seen, type, payload) && type != SeatBye) {}
        EXPECT_EQ(type, SeatBye);
        EXPECT_EQ(payload, "the door ended");
    });
}

// The listing's fields are the door's own whatever the drop file holds: a
// tab in the caller's name cannot shift the minutes or what the door does,
// and a name too long for one message still leaves an answer.
TEST(Seat, TheListingKeepsItsFieldsWhateverTheCallersName) {
    const struct {
        std::string caller, shown;
    } cases[] = {
        {"Jane\tDoe\t999", "Jane Doe 999"},
        {std::string(9000, 'x'), std::string(SeatFieldLargest, 'x')},
    };
    for (const auto& c : cases) {
        InChild([&c](const std::string&) {
            ViewCaller = c.caller;
            SeatPump(true);
            int lister = Connect(SeatPath());
            Send(lister, SeatHello, std::string(1, char(SeatList)));
            std::string buffer, payload;
            uint8_t type = 0;
            ASSERT_TRUE(Next(lister, buffer, type, payload));
            EXPECT_EQ(std::count(payload.begin(), payload.end(), '\t'), 4) << payload;
            EXPECT_EQ(payload.rfind(c.shown + "\t2400 Baud\t42\t", 0), 0u) << payload;
        });
    }
}

// Ending, a door removes its own socket only: one that another door bound
// in its place (after this one's was removed by hand) stays.
TEST(Seat, TheEndRemovesOnlyTheDoorsOwnSocket) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string path = SeatPath();
        ASSERT_EQ(unlink(path.c_str()), 0);
        sockaddr_un address = AddressOf(path);
        int other = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SeatRemoveAsync();
        SeatClose("the door ended");
        struct stat st{};
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
    });
}

// A socket left by a door that died is taken over; a live door's is not,
// not even one too busy to take another connection (a stopped door), and
// finding that out never holds the door up.
TEST(Seat, StaleSocketReplacedLiveOneKept) {
    enum class Other { Dead, Live, LiveAndFull };
    for (Other other : {Other::Dead, Other::Live, Other::LiveAndFull}) {
        SCOPED_TRACE(static_cast<int>(other));
        InChild([other](const std::string& dir) {
            mkdir(dir.c_str(), 0700);
            std::string path = dir + "/7";
            sockaddr_un address = AddressOf(path);
            auto* raw = reinterpret_cast<sockaddr*>(&address);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_EQ(bind(fd, raw, sizeof address), 0);
            if (other == Other::Dead) close(fd);
            else listen(fd, other == Other::Live ? 1 : 0);
            if (other == Other::LiveAndFull) FillQueue(address);
            alarm(10);  // a door held up at its start fails here instead of hanging
            SeatPump(true);
            alarm(0);
            EXPECT_EQ(SeatPath(), other == Other::Dead ? path : dir + "/" + std::to_string(getpid()));
            struct stat st{};
            EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
        });
    }
}

// The door refuses a seat directory whose mode lets others than its owner write.
void ExpectNoSeatInADirectoryOfMode(mode_t mode) {
    InChild([mode](const std::string& dir) {
        mkdir(dir.c_str(), 0700);
        chmod(dir.c_str(), mode);
        SeatPump(true);
        EXPECT_EQ(SeatPath(), "");
        EXPECT_FALSE(ReportsSoFar().empty());
    });
}

TEST(Seat, NoSeatInADirectoryOthersCanWrite) { ExpectNoSeatInADirectoryOfMode(0777); }

// Not even the door's own group may write to its seat directory, and the
// door checks whose it is: another user's is refused even where the door
// (root here) could bind in it.
TEST(Seat, NoSeatInADirectoryItsGroupCanWrite) { ExpectNoSeatInADirectoryOfMode(0770); }

TEST(Seat, NoSeatInAnotherUsersDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    InChild([](const std::string& dir) {
        mkdir(dir.c_str(), 0700);
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        SeatPump(true);
        EXPECT_EQ(SeatPath(), "");
        ASSERT_FALSE(ReportsSoFar().empty());
        EXPECT_NE(ReportsSoFar().back().find("belongs to"), std::string::npos) << ReportsSoFar().back();
    });
}

// A seat directory too long for a socket's address is told as that, by
// the door and by the watcher.
TEST(Seat, ADirectoryTooLongForASocketAddressIsToldSo) {
    InChild([](const std::string& dir) {
        std::string deep = dir + "/" + std::string(100, 'd');
        mkdir(dir.c_str(), 0700);
        mkdir(deep.c_str(), 0700);
        setenv("MORVAN_SEAT_DIR", deep.c_str(), 1);
        SeatPump(true);
        EXPECT_EQ(SeatPath(), "");
        ASSERT_FALSE(ReportsSoFar().empty());
        EXPECT_NE(ReportsSoFar().back().find("is too long for a socket address"), std::string::npos)
            << ReportsSoFar().back();
        std::string error;
        EXPECT_LT(SeatConnect("7", error), 0);
        EXPECT_NE(error.find("is too long for a socket address"), std::string::npos) << error;
    });
}

// Without a directory named, root's seats are never under /tmp, where any
// user could make the directory first.
TEST(Seat, TheDefaultDirectoryIsTheUsersOwnPlace) {
    InChild([](const std::string&) {
        unsetenv("MORVAN_SEAT_DIR");
        setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
        EXPECT_EQ(SeatDirectory(), "/run/user/1000/morvan");
        unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(SeatDirectory(), geteuid() == 0 ? "/run/morvan" : "/tmp/morvan-" + std::to_string(geteuid()));
    });
}

// Only the first to sit holds the keyboard; a looker's keys go nowhere
// until the keyboard is free.
TEST(Seat, KeysComeFromTheOneKeyboard) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string first, second;
        char role = 0;
        int holder = Sit(SeatPath(), first, role);
        EXPECT_EQ(role, char(SeatHolds));
        int looker = Sit(SeatPath(), second, role);
        EXPECT_EQ(role, char(SeatLooks));

        Send(looker, SeatKeys, Key('x', false));
        Send(holder, SeatKeys, Key(-46, true) + Key('a', false));  // Alt-C, a
        for (int i = 0; i < 20 && KeyPeek() == 0; ++i) SeatPump(true);
        EXPECT_EQ(AltKeyUp(), 0);
        EXPECT_EQ(KeyRead(), -46);
        EXPECT_EQ(AltKeyUp(), -1);
        EXPECT_EQ(KeyRead(), 'a');
        EXPECT_EQ(KeyRead(), 0);

        close(holder);
        for (int i = 0; i < 20 && SeatKeyboardHeld(); ++i) SeatPump(true);
        EXPECT_FALSE(SeatKeyboardHeld());
        Send(looker, SeatKeys, Key('y', false));
        for (int i = 0; i < 20 && KeyPeek() == 0; ++i) SeatPump(true);
        EXPECT_TRUE(SeatKeyboardHeld());
        EXPECT_EQ(KeyRead(), 'y');
    });
}

// Connections that never say hello (a peer that is not morvan-watch, one
// stuck before its hello) cannot fill the seat: the oldest of them makes
// room for a newcomer. Watchers who sat down keep theirs.
TEST(Seat, SilentConnectionsDoNotLockTheSysopOut) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int first = Sit(SeatPath(), buffer, role);
        for (int i = 0; i < 12; ++i) {
            Connect(SeatPath());
            SeatPump(true);
        }
        std::string late;
        int sysop = Sit(SeatPath(), late, role);
        EXPECT_EQ(role, char(SeatLooks));
        EXPECT_EQ(SeatWatchers(), 2);
        close(first);
        close(sysop);
    });
}

// A peer that says hello again is not a watcher: each hello would cost the
// door a page more to hold for a peer that never reads. It is dropped.
TEST(Seat, APeerThatSaysHelloAgainIsDropped) {
    for (char kind : {char(SeatSit), char(SeatList)}) {
        SCOPED_TRACE(kind);
        InChild([kind](const std::string&) {
            SeatPump(true);
            int peer = Connect(SeatPath());
            std::string hellos;
            for (int i = 0; i < 500; ++i) hellos += SeatPacket(SeatHello, std::string(1, kind));
            ASSERT_EQ(write(peer, hellos.data(), hellos.size()), static_cast<ssize_t>(hellos.size()));
            bool closed = false;
            for (int round = 0; round < 100 && !closed; ++round) {
                SeatPump(true);
                pollfd p{peer, POLLIN, 0};
                char chunk[65536];
                if (poll(&p, 1, 10) > 0) closed = read(peer, chunk, sizeof chunk) <= 0;
            }
            EXPECT_TRUE(closed);
            EXPECT_EQ(SeatWatchers(), 0);
        });
    }
}

// What a watcher sent before it left still counts: the keys typed just
// before Ctrl-], a lister's hello from a peer that shut its side at once.
TEST(Seat, WhatCameBeforeTheLeavingCounts) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        Send(watcher, SeatKeys, Key('4', false) + Key('\r', false));
        close(watcher);
        for (int i = 0; i < 20 && KeyPeek() == 0; ++i) SeatPump(true);
        EXPECT_EQ(KeyRead(), '4');
        EXPECT_EQ(KeyRead(), '\r');

        int lister = Connect(SeatPath());
        Send(lister, SeatHello, std::string(1, char(SeatList)));
        shutdown(lister, SHUT_WR);
        uint8_t type = 0;
        std::string payload, listed;
        EXPECT_TRUE(Next(lister, listed, type, payload));
        EXPECT_EQ(type, SeatInfo);
    });
}

// A paste larger than the keyboard holds loses nothing: what the door
// cannot take yet stays unread on the watcher's socket, and every key
// comes, in order, as the door takes them.
TEST(Seat, APasteBeyondTheKeyboardWaitsOnTheSocket) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        constexpr size_t Pasted = 5000;
        std::string keys, expected;
        for (size_t i = 0; i < Pasted; ++i) {
            expected.push_back(static_cast<char>('a' + i % 26));
            keys += Key(expected.back(), false);
        }
        for (size_t at = 0; at < keys.size(); at += 2400) Send(watcher, SeatKeys, keys.substr(at, 2400));
        for (int i = 0; i < 50; ++i) SeatPump(true);
        int unread = 0;
        ASSERT_EQ(ioctl(watcher, SIOCOUTQ, &unread), 0);
        EXPECT_GT(unread, 0) << "the door read every key ahead of its keyboard";
        std::string got;
        for (int idle = 0; idle < 20 && got.size() < Pasted; ++idle) {
            size_t before = got.size();
            while (int16_t key = KeyRead()) got.push_back(static_cast<char>(key));
            SeatPump(true);
            if (got.size() > before) idle = 0;
        }
        EXPECT_EQ(got.size(), Pasted);
        EXPECT_TRUE(got == expected) << "first difference at key " << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
    });
}

// Nobody at the seat: answered at once. Someone holding the keyboard: the
// line is theirs. They leave in the middle: the line ends empty.
TEST(Seat, MenuPromptWaitsOnlyForAWatcherAtTheKeyboard) {
    InChild([](const std::string&) {
        HardwareCursor = {19, 4};
        EXPECT_EQ(ConsoleLineInput("? "), "");

        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        Send(watcher, SeatKeys, Key('4', false) + Key('2', false) + Key('\r', false));
        HardwareCursor = {19, 4};
        EXPECT_EQ(ConsoleLineInput("? "), "42");

        // The watcher leaves once its screen shows the 7 it typed.
        Send(watcher, SeatKeys, Key('7', false));
        std::thread leaving([watcher, buffer]() mutable {
            uint8_t type = 0;
            std::string payload;
            bool broken = false;
            for (;;) {
                while (SeatTake(buffer, type, payload, broken))
                    if (type == SeatFrame && payload[(20 * TextCols + 6) * 2] == '7') {
                        close(watcher);
                        return;
                    }
                char chunk[16384];
                ssize_t got = read(watcher, chunk, sizeof chunk);
                if (got <= 0) return;
                buffer.append(chunk, static_cast<size_t>(got));
            }
        });
        HardwareCursor = {20, 4};
        EXPECT_EQ(ConsoleLineInput("? "), "");
        leaving.join();
        EXPECT_EQ(TextPage[(20 * TextCols + 6) * 2], ' ');
    });
}

// A watcher that stops reading costs the door nothing but frames: once it
// reads again it gets the page as it is now.
TEST(Seat, SlowWatcherGetsTheWholePageLater) {
    InChild([](const std::string&) {
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        for (int frame = 0; frame < 80; ++frame) {
            TextPage[0] = static_cast<uint8_t>('A' + frame % 26);
            TextPage[2] = static_cast<uint8_t>(frame);
            WaitUntil(SeatDue(), false);
            SeatPump(true);
        }
        uint8_t type = 0, last0 = 0, last1 = 0;
        std::string payload;
        while (Next(watcher, buffer, type, payload))
            if (type == SeatFrame) {
                last0 = static_cast<uint8_t>(payload[0]);
                last1 = static_cast<uint8_t>(payload[2]);
                if (last1 == 79) break;
            }
        EXPECT_EQ(last0, 'A' + 79 % 26);
        EXPECT_EQ(last1, 79);
    });
}

// The credentials are checked on every connection: another user (here
// nobody, when the tests run as root) is refused even where the socket's
// file would let him in.
TEST(Seat, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    InChild([](const std::string&) {
        SeatPump(true);
        chmod(SeatPath().c_str(), 0666);
        chmod(posix::SeatDirectory().c_str(), 0755);
        chmod(std::filesystem::path(posix::SeatDirectory()).parent_path().c_str(), 0755);
        pid_t other = fork();
        if (other == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            int fd = Connect(SeatPath());
            if (fd < 0) _exit(3);
            timeval patience{2, 0};  // a door that let him sit never closes
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            std::string hello = SeatPacket(SeatHello, std::string(1, char(SeatSit)));
            // The door may have refused and closed already: no SIGPIPE then.
            ssize_t sent = send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
            (void)sent;
            std::string buffer;
            char chunk[256];
            ssize_t got;
            while ((got = read(fd, chunk, sizeof chunk)) > 0) buffer.append(chunk, static_cast<size_t>(got));
            _exit(!buffer.empty() && buffer[0] == char(SeatRefused) ? 0 : 5);
        }
        int status = 0;
        while (waitpid(other, &status, WNOHANG) == 0) SeatPump(true);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(SeatWatchers(), 0);
        EXPECT_FALSE(SeatKeyboardHeld());
    });
}


// The watcher's side: only a door of the seat directory's owner (or root),
// in a directory nobody else can change, gets the sysop's keys; a socket
// squatted by another user or a directory others can write is refused.
TEST(Seat, TheWatcherSitsOnlyAtItsOwnUsersDoors) {
    enum class Planted { Nothing, OpenDirectory, OtherUsersSocket };
    for (Planted planted : {Planted::Nothing, Planted::OpenDirectory, Planted::OtherUsersSocket}) {
        SCOPED_TRACE(static_cast<int>(planted));
        if (planted == Planted::OtherUsersSocket && geteuid() != 0) continue;  // needs root
        InChild([planted](const std::string& dir) {
            SeatPump(true);
            std::string name = "7";
            pid_t squatter = -1;
            if (planted == Planted::OpenDirectory) chmod(dir.c_str(), 0777);
            if (planted == Planted::OtherUsersSocket) {
                chmod(dir.c_str(), 0777);
                chmod(std::filesystem::path(dir).parent_path().c_str(), 0755);
                int ready[2];
                ASSERT_EQ(pipe(ready), 0);
                squatter = fork();
                if (squatter == 0) {
                    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
                    sockaddr_un address = AddressOf(dir + "/9");
                    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                        listen(fd, 4) != 0)
                        _exit(3);
                    ssize_t said = write(ready[1], "k", 1);
                    (void)said;
                    pause();
                    _exit(0);
                }
                char byte = 0;
                ASSERT_EQ(read(ready[0], &byte, 1), 1);
                chmod(dir.c_str(), 0700);
                name = "9";
            }
            std::string error;
            int fd = SeatConnect(name, error);
            if (planted == Planted::Nothing) EXPECT_GE(fd, 0) << error;
            else EXPECT_LT(fd, 0);
            if (fd >= 0) close(fd);
            if (squatter > 0) kill(squatter, SIGKILL);
        });
    }
}


// A door too busy to take a connection (stopped, its queue full) makes the
// watcher say so, never wait for it.
TEST(Seat, TheWatcherNeverWaitsForABusyDoor) {
    InChild([](const std::string& dir) {
        mkdir(dir.c_str(), 0700);
        sockaddr_un address = AddressOf(dir + "/3");
        int door = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(door, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        listen(door, 0);
        FillQueue(address);
        alarm(10);  // a watcher held up fails here instead of hanging
        std::string error;
        EXPECT_LT(SeatConnect("3", error), 0);
        alarm(0);
        EXPECT_NE(error.find("busy"), std::string::npos) << error;
    });
}


// One whole message, waiting for it; false when the door went away.
bool Await(int fd, std::string& buffer, uint8_t& type, std::string& payload) {
    bool broken = false;
    while (!SeatTake(buffer, type, payload, broken)) {
        char chunk[16384];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

// What a lister gets from the door now, while the door is busy elsewhere.
std::string Listed(const std::string& path) {
    int lister = Connect(path);
    Send(lister, SeatHello, std::string(1, char(SeatList)));
    std::string buffer, payload;
    uint8_t type = 0;
    bool answered = Await(lister, buffer, type, payload) && type == SeatInfo;
    close(lister);
    return answered ? payload : "(no answer)";
}

// The listing once it says what (a door thread may not be there yet), or
// the last one after about 5 s.
std::string ListedOnceItSays(const std::string& path, const std::string& what) {
    std::string listed = Listed(path);
    for (int i = 0; i < 250 && listed.find(what) == std::string::npos; ++i) {
        usleep(20000);
        listed = Listed(path);
    }
    return listed;
}

// The caller's line for the door in this process: one end of a socket pair.
int OpenLine() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    setenv("MORVAN_TELNET", "0", 1);
    setenv("MORVAN_COM1", ("fd:" + std::to_string(ends[0])).c_str(), 1);
    int16_t word = 0;
    ComOpen(1, word, 0, 0, 0, 2, 0);
    ComWatchCarrier(1);
    return ends[1];
}

std::string Received() {
    std::string got;
    while (ComReady() != 0) got.push_back(static_cast<char>(ComRead()));
    return got;
}

// A watcher waiting for the node's next door holds the keyboard as soon as
// the seat opens, before it has even taken the door's call, and gets its
// role and the page; one waiting there as another user is not called.
TEST(Seat, AWatcherWaitingForTheNodeHoldsTheKeyboardAtOnce) {
    InChild([](const std::string& dir) {
        mkdir(dir.c_str(), 0700);
        std::string why;
        int waiting = SeatListen(dir + "/" + SeatNextName("7"), why);
        ASSERT_GE(waiting, 0) << why;
        SeatPump(true);
        EXPECT_TRUE(SeatKeyboardHeld());
        int door = accept(waiting, nullptr, nullptr);
        ASSERT_GE(door, 0);
        std::string buffer, payload;
        uint8_t type = 0;
        ASSERT_TRUE(Await(door, buffer, type, payload));
        EXPECT_EQ(type, SeatRole);
        EXPECT_EQ(payload, std::string(1, char(SeatHolds)));
        ASSERT_TRUE(Await(door, buffer, type, payload));
        EXPECT_EQ(type, SeatFrame);
    });
}

TEST(Seat, AWaitingWatcherOfAnotherUserIsNotCalled) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    InChild([](const std::string& dir) {
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        chmod(std::filesystem::path(dir).parent_path().c_str(), 0755);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t other = fork();
        if (other == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            std::string why;
            if (SeatListen(dir + "/" + SeatNextName("7"), why) < 0) _exit(3);
            ssize_t said = write(ready[1], "k", 1);
            (void)said;
            pause();
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        chmod(dir.c_str(), 0700);
        SeatPump(true);
        EXPECT_NE(SeatPath(), "");
        EXPECT_FALSE(SeatKeyboardHeld());
        EXPECT_EQ(SeatWatchers(), 0);
        kill(other, SIGKILL);
    });
}

bool ReturnedFromShell = false;

[[noreturn]] void EndedAfterShell() {
    EXPECT_TRUE(ReturnedFromShell) << "the ending came inside the shell's wait";
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Headless, the shell is the watcher's to run: the door sends the page as
// it stands and the word, then waits, answering the listing and keeping
// the caller's bytes, until the watcher says it is over or leaves, the
// caller hangs up or an ending signal comes (which ends the door after).
class WatchersShell : public ::testing::Test {
protected:
    struct Sides {
        int caller = -1;
        int watcher = -1;
        std::string buffer;  // what the watcher has read and not yet taken
    };
    using Step = std::function<void(Sides&)>;

    // In a child with a caller and a sitting watcher: the watcher's side
    // checks the page and the word, the caller types "abc", `end` ends the
    // shell; `after` runs once the door is back from it.
    static void Shell(Step end, Step after) {
        InChild([&](const std::string&) {
            Sides sides;
            sides.caller = StartDoor();
            char role = 0;
            sides.watcher = Sit(SeatPath(), sides.buffer, role);
            HardwareCursor = {4, 0};
            TextPage[0] = 'B';
            std::thread side([&] {
                uint8_t type = 0;
                std::string payload, frame;
                while (Await(sides.watcher, sides.buffer, type, payload) && type != SeatShell)
                    if (type == SeatFrame) frame = payload;
                EXPECT_EQ(type, SeatShell);
                ASSERT_EQ(frame.size(), TextPageBytes + 2);
                EXPECT_EQ(frame[0], 'B');  // the page as it stands, the cursor on row 5
                EXPECT_EQ(frame[TextPageBytes], 4);
                EXPECT_EQ(frame[TextPageBytes + 1], 0);
                EXPECT_EQ(write(sides.caller, "abc", 3), 3);
                EXPECT_NE(Listed(SeatPath()), "(no answer)");
                end(sides);
            });
            RunShell();
            ReturnedFromShell = true;
            side.join();
            EXPECT_FALSE(SeatShellRunning());
            after(sides);
        });
    }

    // The door's line open and its seat served, with the end handlers that
    // tell whether an ending came inside the shell's wait.
    static int StartDoor() {
        SignalsStart();
        MachineSetEndHandlers(EndedAfterShell, EndedAfterShell);
        int caller = OpenLine();
        SeatPump(true);
        return caller;
    }
};

TEST_F(WatchersShell, NobodyAtTheKeyboardRunsNone) {
    InChild([](const std::string&) {
        StartDoor();
        RunShell();  // at once: there is no one to type at it
        EXPECT_FALSE(SeatShellRunning());
    });
}

TEST_F(WatchersShell, ItsEndBringsTheWholePageBack) {
    Shell([](Sides& s) { Send(s.watcher, SeatShellDone, ""); },
          [](Sides& s) {
              EXPECT_EQ(Received(), "abc");
              uint8_t type = 0;
              std::string payload;
              EXPECT_TRUE(Next(s.watcher, s.buffer, type, payload));
              EXPECT_EQ(type, SeatFrame);
          });
}

TEST_F(WatchersShell, AnInterpreterThatDidNotStartIsReported) {
    Shell([](Sides& s) { Send(s.watcher, SeatShellDone, "/no/sh\tNo such file"); },
          [](Sides&) {
              EXPECT_EQ(Received(), "abc");
              const std::vector<std::string>& told = ReportsSoFar();
              EXPECT_TRUE(!told.empty() && told.back() == "cannot run /no/sh: No such file");
          });
}

TEST_F(WatchersShell, TheWatcherLeavingEndsIt) {
    Shell([](Sides& s) { close(s.watcher); }, [](Sides&) { EXPECT_EQ(Received(), "abc"); });
}

TEST_F(WatchersShell, TheCallerHangingUpEndsIt) {
    Shell([](Sides& s) { close(s.caller); }, [](Sides&) { EXPECT_EQ(ComCarrierLost(), 1); });
}

class WatchersShellSignal : public WatchersShell, public ::testing::WithParamInterface<int> {};

TEST_P(WatchersShellSignal, AnEndingSignalEndsTheDoorAfterIt) {
    const int signal = GetParam();
    Shell([signal](Sides&) { kill(getpid(), signal); },
          [](Sides&) {
              EXPECT_EQ(Received(), "abc");
              MachinePoll();  // the ending, now the shell's wait is over
              ADD_FAILURE() << "the signal did not end the door";
          });
}

INSTANTIATE_TEST_SUITE_P(Seat, WatchersShellSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

// While a batch file runs the listing is answered and says so; keys from
// the watcher meanwhile are dropped, and reach the door again afterwards.
TEST(SeatShell, ABatchFileLeavesTheSeatServedAndItsKeysDropped) {
    InChild([](const std::string& dir) {
        std::string drive = dir + "-c";
        mkdir(drive.c_str(), 0700);
        std::ofstream(drive + "/WAIT.BAT") << "while [ ! -e '" << drive << "/go' ]; do sleep 0.02; done\n";
        setenv("MORVAN_DRIVE_C", drive.c_str(), 1);
        setenv("COMSPEC", "/bin/sh", 1);
        SignalsStart();
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        std::thread side([&] {
            // This thread may ask before the batch file has started.
            std::string listed = ListedOnceItSays(SeatPath(), "\trunning a batch file\t");
            EXPECT_NE(listed.find("\trunning a batch file\t"), std::string::npos) << listed;
            Send(watcher, SeatKeys, Key('x', false));
            Listed(SeatPath());  // the keys are in once this is answered
            std::ofstream(drive + "/go") << "";
        });
        RunBatch("C:\\WAIT.BAT");
        side.join();
        EXPECT_EQ(KeyRead(), 0);
        Send(watcher, SeatKeys, Key('y', false));
        for (int i = 0; i < 20 && KeyPeek() == 0; ++i) SeatPump(true);
        EXPECT_EQ(KeyRead(), 'y');
        std::filesystem::remove_all(drive);
    });
}


// The listing tells what the door said it is doing: at the prompt while the
// console's line input waits for the watcher at the keyboard, and no longer
// once that input has ended.
TEST(Seat, TheListingShowsThePromptOnlyWhileItWaits) {
    InChild([](const std::string&) {
        SignalsStart();
        SeatPump(true);
        std::string buffer;
        char role = 0;
        int watcher = Sit(SeatPath(), buffer, role);
        std::thread side([&] {
            std::string listed = ListedOnceItSays(SeatPath(), "\tat the prompt\t");
            EXPECT_NE(listed.find("\tat the prompt\t"), std::string::npos) << listed;
            Send(watcher, SeatKeys, Key('\r', false));
        });
        HardwareCursor = {19, 4};
        EXPECT_EQ(ConsoleLineInput("? "), "");
        side.join();
        std::string after;
        std::atomic<bool> answered = false;
        std::thread lister([&] {
            after = Listed(SeatPath());
            answered = true;
        });
        const int64_t until = MonoNs() + 5000 * NsPerMs;
        while (!answered && MonoNs() < until) WaitOnce(MonoNs() + 20 * NsPerMs);
        lister.join();
        EXPECT_NE(after.find("\twaiting for a key\t"), std::string::npos) << after;
    });
}

int ChildWakeWrite = -1;
volatile sig_atomic_t NoStop = 0, Stopped = 1;

void WakeOnChild(int) {
    char byte = 1;
    ssize_t ignored = write(ChildWakeWrite, &byte, 1);
    (void)ignored;
}

// The watcher's side: the interpreter of its own environment runs in a
// process group of its own, in the foreground of the watcher's terminal,
// which comes back to the watcher afterwards; one that cannot start says
// why; an ending signal to the watcher hangs the shell up. Each case runs
// in a child that has a pseudo-terminal for its controlling terminal.
TEST(WatcherShell, RunsInTheForegroundAndGivesTheTerminalBack) {
    const struct {
        const char* name;
        const char* script;  // the interpreter; empty: one that is not there
        bool stop;
        const char* failure;
    } cases[] = {
        {"the shell ends", "echo $(cut -d' ' -f5,8 /proc/$$/stat) > groups\n", false, ""},
        {"no interpreter", "", false, "No such file or directory"},
        {"the watcher is told to end", "exec sleep 30\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        std::string interpreter = (temp.path / "interpreter").string();
        if (*c.script) {
            temp.Write("interpreter", std::string("#!/bin/sh\n") + c.script);
            chmod(interpreter.c_str(), 0700);
        }
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        pid_t child = fork();
        if (child == 0) {
            close(master);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            if (chdir(temp.path.c_str()) != 0) _exit(2);
            setenv("COMSPEC", interpreter.c_str(), 1);
            int wake[2];
            if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) _exit(2);
            ChildWakeWrite = wake[1];
            signal(SIGCHLD, WakeOnChild);
            std::string failure = RunShellOn(slave, wake[0], c.stop ? Stopped : NoStop);
            EXPECT_EQ(failure, *c.failure ? interpreter + "\t" + c.failure : "");
            EXPECT_EQ(tcgetpgrp(slave), getpgrp());
            if (*c.script && !c.stop) {
                std::ifstream groups("groups");
                long group = 0, foreground = 0;
                groups >> group >> foreground;
                EXPECT_GT(group, 0);
                EXPECT_EQ(group, foreground);  // in the foreground of the terminal
                EXPECT_NE(group, getpgrp());
            }
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        close(slave);
        int status = 0;
        waitpid(child, &status, 0);
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
    }
}

}  // namespace
