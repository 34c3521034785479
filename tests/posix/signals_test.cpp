// How the machine ends the door: a signal or a dropped line calls the
// door's end handler from the next poll, once; a signal before the door
// has given its handlers waits for them. Every other signal that ends the
// process puts the line back first. Each case runs in a child process of
// its own, as the end is for good.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace morvan;

namespace {

int Calls = 0;

// The door's own exit paths also wait and poll before they end.
void Hangup() {
    ++Calls;
    TickWait(1);
    KeyRead();
    std::fprintf(stderr, "hang-up handler, call %d\n", Calls);
    std::exit(3);
}

void Terminate() {
    ++Calls;
    TickWait(1);
    std::fprintf(stderr, "terminate handler, call %d\n", Calls);
    std::exit(4);
}

void Start() {
    posix::SignalsStart();
    MachineSetEndHandlers(Hangup, Terminate);
}

class EndSignals : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EndSignals, SighupCallsTheHangupHandlerOnceAtTheNextPoll) {
    EXPECT_EXIT(
        {
            Start();
            raise(SIGHUP);
            std::fprintf(stderr, "still running after the signal\n");
            KeyRead();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "still running after the signal\n(.|\n)*call 1\n");
}

TEST_F(EndSignals, SigtermAndSigintCallTheTerminateHandler) {
    for (int sig : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                Start();
                raise(sig);
                TickWait(1);
                std::exit(0);
            },
            ::testing::ExitedWithCode(4), "terminate handler, call 1") << sig;
    }
}

// The door's handlers come with DoorInit, after start-up has read its drop
// file: a signal in those first moments is still the door's ending.
TEST_F(EndSignals, ASignalBeforeTheDoorsHandlersWaitsForThem) {
    EXPECT_EXIT(
        {
            posix::SignalsStart();
            raise(SIGTERM);
            MachineSetEndHandlers(Hangup, Terminate);
            KeyRead();
            std::exit(0);
        },
        ::testing::ExitedWithCode(4), "terminate handler, call 1");
}

// A BBS may start the door with the signal blocked and already pending.
TEST_F(EndSignals, ASignalPendingAndBlockedAtStartIsTaken) {
    EXPECT_EXIT(
        {
            sigset_t hup;
            sigemptyset(&hup);
            sigaddset(&hup, SIGHUP);
            sigprocmask(SIG_BLOCK, &hup, nullptr);
            raise(SIGHUP);
            Start();
            KeyRead();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "hang-up handler, call 1");
}

// Polled before any handler exists, no call began: a failed start.
TEST_F(EndSignals, ASignalPolledBeforeTheHandlersIsAFailedStart) {
    EXPECT_EXIT(
        {
            posix::SignalsStart();
            raise(SIGINT);
            KeyRead();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// SIGUSR1 and the rest kill as before, but the line is back in its modes
// first. The line is a pseudo-terminal opened in a forked child.
TEST(FatalSignals, EverySignalThatEndsTheProcessRestoresTheLine) {
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
                    SIGPWR, SIGRTMIN, SIGRTMAX, SIGQUIT}) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        tcgetattr(slave, &before);
        ASSERT_TRUE(before.c_lflag & ICANON);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            setenv("MORVAN_COM1", ttyname(slave), 1);
            Start();
            int16_t word = 0;
            ComOpen(1, word, 0, 0, 0, 2, 0);
            termios raw{};
            tcgetattr(slave, &raw);
            char ok = (raw.c_lflag & ICANON) ? 'n' : 'y';
            ssize_t ignored = write(ready[1], &ok, 1);
            (void)ignored;
            raise(sig);
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << "the line was not made raw";
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_TRUE(after.c_lflag & ICANON) << "signal " << sig << " left the line raw";
        for (int fd : {master, slave, ready[0], ready[1]}) close(fd);
    }
}

// A wait whose poll fails tells it once and still waits out its time:
// with no descriptors allowed, poll() refuses every call.
TEST(Waiting, APollThatFailsIsToldOnceAndTheWaitKeepsItsDeadline) {
    EXPECT_EXIT(
        {
            posix::SignalsStart();
            rlimit none = {};
            setrlimit(RLIMIT_NOFILE, &none);
            for (int i = 0; i < 3; ++i) {
                int64_t deadline = posix::MonoNs() + 30 * posix::NsPerMs;
                posix::SleepUntil(deadline);
                if (posix::MonoNs() < deadline) _exit(2);
                MultitaskerRelease();
            }
            size_t told = 0;
            for (const std::string& report : posix::ReportsSoFar())
                if (report.find("waiting failed") != std::string::npos) ++told;
            std::fprintf(stderr, "told %zu time(s)\n", told);
            std::fflush(stderr);
            _exit(told == 1 ? 0 : 3);  // exit handlers need descriptors
        },
        ::testing::ExitedWithCode(0), "told 1 time");
}

// The door decides where a lost carrier ends the call: the machine only
// reports it, and ends nothing by itself.
TEST_F(EndSignals, ALineThatDropsIsReportedNotActedOn) {
    EXPECT_EXIT(
        {
            int fds[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            setenv("MORVAN_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
            Start();
            int16_t word = 0;
            ComOpen(1, word, 0, 0, 0, 2, 1);
            ComWatchCarrier(1);
            close(fds[1]);
            for (int i = 0; i < 10; ++i) ComReady();
            TickWait(2);
            std::exit(ComCarrierLost() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool ProcessRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A signal that ends the door while a batch file runs: what the batch left
// running, even ignoring SIGHUP, does not outlive the door. SIGQUIT takes
// the crash path, SIGUSR1 the other one.
TEST(FatalSignals, NothingABatchFileStartedOutlivesADoorEndedBySignal) {
    for (int sig : {SIGUSR1, SIGQUIT}) {
        TempDir dir;
        const std::string pidFile = (dir.path / "pid").string();
        dir.Write("stay.bat", "trap '' HUP\nsleep 30 & echo $! > " + pidFile + ".tmp\n" +
                                  "mv " + pidFile + ".tmp " + pidFile + "\nwait\n");
        pid_t child = fork();
        if (child == 0) {
            rlimit noCore = {};
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("COMSPEC", "/bin/sh", 1);
            Start();
            RunBatch((dir.path / "stay.bat").string());
            _exit(0);
        }
        std::string text;
        for (int i = 0; i < 500 && text.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream(pidFile) >> text;
        }
        ASSERT_FALSE(text.empty()) << "the batch file never started";
        pid_t sleeper = static_cast<pid_t>(std::stoi(text));
        ASSERT_TRUE(ProcessRuns(sleeper));
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
        for (int i = 0; i < 100 && ProcessRuns(sleeper); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(ProcessRuns(sleeper)) << "signal " << sig << " left the batch's child running";
        kill(sleeper, SIGKILL);
    }
}

// A process the door adopts: the one that started it (in a process group
// of its own, as a command's are) ends at once. It ends itself once end
// (set here) is closed.
pid_t Orphan(int& end) {
    int release[2], told[2];
    if (pipe(release) != 0 || pipe(told) != 0) return -1;
    pid_t middle = fork();
    if (middle == 0) {
        setpgid(0, 0);
        pid_t orphan = fork();
        if (orphan == 0) {
            close(release[1]);
            char byte;
            ssize_t ignored = read(release[0], &byte, 1);
            (void)ignored;
            _exit(0);
        }
        ssize_t ignored = write(told[1], &orphan, sizeof orphan);
        (void)ignored;
        _exit(0);
    }
    close(release[0]);
    close(told[1]);
    pid_t orphan = -1;
    if (read(told[0], &orphan, sizeof orphan) != sizeof orphan) orphan = -1;
    close(told[0]);
    waitpid(middle, nullptr, 0);
    end = release[1];
    return orphan;
}

bool Reaped(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

// A caller's backgrounded job whose shell ended is the door's; when it
// ends mid-call the next poll reaps it. It used to stay a zombie until the
// next command's grace or the door's end.
TEST_F(EndSignals, AnAdoptedProcessIsReapedWhenItEnds) {
    EXPECT_EXIT(
        {
            Start();
            int end = -1;
            pid_t orphan = Orphan(end);
            close(end);
            for (int i = 0; i < 100 && !Reaped(orphan); ++i) TickWait(1);
            std::fprintf(stderr, "reaped %d\n", Reaped(orphan) ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "reaped 1\n");
}

// While a command runs its own process (in a group of its own) is its
// wait's, with its exit status, and so is a child the door program forked
// itself (in the door's group, a door's popen say), however the door's
// polls reap what it adopted meanwhile.
TEST_F(EndSignals, AChildSomeWaitWantsIsLeftToThatWait) {
    EXPECT_EXIT(
        {
            Start();
            int end = -1;
            pid_t orphan = Orphan(end);
            pid_t command = fork();
            if (command == 0) _exit(7);
            setpgid(command, command);
            posix::SetCommandGroup(command);
            pid_t own = fork();
            if (own == 0) _exit(8);
            close(end);
            for (int i = 0; i < 200 && (ProcessRuns(orphan) || ProcessRuns(command) || ProcessRuns(own)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (int i = 0; i < 100 && !Reaped(orphan); ++i) TickWait(1);
            auto exited = [](pid_t pid, int code) {
                int status = 0;
                return waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) && WEXITSTATUS(status) == code;
            };
            const bool commandKept = exited(command, 7);
            posix::SetCommandGroup(0);
            std::fprintf(stderr, "adopted reaped %d, command kept %d, own kept %d\n", Reaped(orphan) ? 1 : 0,
                         commandKept ? 1 : 0, exited(own, 8) ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "adopted reaped 1, command kept 1, own kept 1\n");
}

// Once the door has begun to end (a fatal error's status 1, say), a
// SIGTERM its last polls see does not end it again as an ordinary call.
TEST_F(EndSignals, ASignalOnceTheDoorIsEndingIsLeftToThatEnding) {
    EXPECT_EXIT(
        {
            Start();
            MachineEnding();
            raise(SIGTERM);
            KeyRead();
            TickWait(1);
            ProgramEnd(5);
        },
        ::testing::ExitedWithCode(5), "");
}

// An ending signal that comes while the program's own end waits for its
// last output does not start a second ending: the first keeps its status.
TEST_F(EndSignals, ASignalDuringTheEndingDoesNotOvertakeIt) {
    EXPECT_EXIT(
        {
            int fds[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            int small = 4096;
            setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setenv("MORVAN_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
            setenv("MORVAN_TELNET", "0", 1);
            Start();
            int16_t word = 0;
            ComOpen(1, word, 0, 0, 0, 2, 1);
            const std::string block(1024, 'x');
            for (int i = 0; i < 2000 && send(fds[0], block.data(), block.size(), MSG_DONTWAIT) > 0; ++i) {}
            ComSend(block);  // queued: the peer reads nothing
            raise(SIGTERM);
            ProgramEnd(5);
        },
        ::testing::ExitedWithCode(5), "");
}

}  // namespace
