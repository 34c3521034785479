// How the machine ends the door: a signal or a dropped line calls the
// door's end handler from the next poll, once; before the door has given
// its handlers a signal ends the program at once. Each case runs in a
// child process of its own, as the end is for good.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

TEST_F(EndSignals, BeforeTheDoorsHandlersASignalEndsAtOnce) {
    EXPECT_EXIT(
        {
            posix::SignalsStart();
            raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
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

}  // namespace
