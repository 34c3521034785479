// RIPscrip detection and the timed waits under it.
#include "door/extras/rip.h"
#include "tests/case_name.h"
#include "tests/extras/caller_fixture.h"

#include <string>

using namespace morvan;

namespace {

using extrastest::CallerTest;
using test::M;

class RipTest : public CallerTest {
protected:
    // The caller presses a key and Enter; the terminal's answer to the
    // query comes a few ticks later.
    void CallerAnswers(const std::string& answer) {
        test::PushLine("x\r");
        if (!answer.empty()) test::PushLine(answer, M.clock + 5);
    }
};

struct AnswerCase {
    const char* answer;
    int16_t rip;
};

constexpr AnswerCase AnswerCases[] = {
    {"RIPSCRIP015400", 1},
    {"RIP", 1},
    {"RI", 0},
    {"rip", 0},
    {"XRIP", 0},
};

class RipAnswer : public RipTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RipAnswer, OnlyAnAnswerBeginningWithRipCounts) {
    const AnswerCase& c = GetParam();
    StartCaller("1");
    CallerAnswers(c.answer);
    EXPECT_EQ(DetectRip(), c.rip);
    EXPECT_EQ(Sent(), "Press [Enter] to detect 'RIPscrip'\r\n\x1b[!\b");
    EXPECT_TRUE(M.lineIn.empty()) << "the rest of the answer is flushed";
}

// Each answer is letters and digits: it names its case as it stands.
INSTANTIATE_TEST_SUITE_P(Rip, RipAnswer, ::testing::ValuesIn(AnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                             return std::string(info.param.answer);
                         });

struct AfterEnter {
    const char* name;
    std::string bytes;
};

class RipAfterEnter : public RipTest, public ::testing::WithParamInterface<AfterEnter> {};

// Whatever follows the Enter (a LF, a telnet client's NUL, type-ahead) was
// there before the query went out, so it cannot be part of the answer.
TEST_P(RipAfterEnter, BytesAfterTheEnterAreNotTakenForTheAnswer) {
    StartCaller("1");
    test::PushLine("\r" + GetParam().bytes);
    test::PushLine("RIPSCRIP015400", M.clock + 5);
    EXPECT_EQ(DetectRip(), 1);
    EXPECT_TRUE(M.lineIn.empty());
}

INSTANTIATE_TEST_SUITE_P(Rip, RipAfterEnter,
                         ::testing::Values(AfterEnter{"LF", "\n"},
                                           AfterEnter{"NUL", std::string(1, '\0')},
                                           AfterEnter{"type-ahead", "abc"}),
                         test::ByName());

TEST_F(RipTest, SilentTerminalIsGivenUpAfterTwoShortWaits) {
    StartCaller("1");
    CallerAnswers("");
    int64_t start = M.clock;
    EXPECT_EQ(DetectRip(), 0);
    // The 9-tick wait before the first byte, then one 9-tick wait for it;
    // the test machine lets a tick pass for every few empty polls as well.
    EXPECT_GE(M.clock - start, 18);
    EXPECT_LE(M.clock - start, 22);
}

TEST_F(RipTest, LocalKeyCutsTheWaitsShortAndIsFlushed) {
    StartCaller("1");
    CallerAnswers("");
    test::PushKeys("k", M.clock + 3);
    int64_t start = M.clock;
    EXPECT_EQ(DetectRip(), 0);
    EXPECT_LE(M.clock - start, 9 + 3 + 2);
    EXPECT_TRUE(M.keys.empty());
}

// A caller who hangs up while the door waits for the terminal's answer
// ends the door there, as in any other wait.
TEST_F(RipTest, ACallerWhoHangsUpDuringDetectionIsNoticed) {
    StartCaller("1");
    CallerAnswers("");
    test::DropCarrier(M.clock + 3);
    EXPECT_EQ(test::Run([] { DetectRip(); }), 0);
}

TEST_F(RipTest, InputWaitLeavesWhatItFinds) {
    StartCaller("1");
    EXPECT_EQ(InputWait(0), 0);
    EXPECT_EQ(InputWait(-3), 0);
    EXPECT_EQ(InputWait(5), 0);
    test::PushLine("b", M.clock + 4);
    EXPECT_EQ(InputWait(5), 1);
    EXPECT_EQ(M.lineIn.size(), 1u);
    test::PushKeys("k", M.clock + 2);
    M.lineIn.clear();
    EXPECT_EQ(InputWait(5), 1);
    EXPECT_EQ(M.keys.size(), 1u);
}

TEST_F(RipTest, LineCollectTakesAtMostTheCount) {
    StartCaller("1");
    test::PushLine("ABCDEF");
    EXPECT_EQ(LineCollect(3), "ABC");
    EXPECT_EQ(M.lineIn.size(), 3u);
    EXPECT_EQ(LineCollect(0), "");
}

}  // namespace
