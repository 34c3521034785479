// The sysop's chat: both typists, the switch texts, CR, BS, ESC, the
// 80-column wrap, and the caller's bytes that wait while the sysop types.
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include <string>

using namespace morvan;

namespace {

using doortest::CrLf;
using doortest::DoorTest;
using test::M;
using test::Seconds;

constexpr uint8_t AltC = 46, AltJ = 36, AltEquals = 131;
const std::string RubOut = "\b \b";

class ChatTest : public DoorTest {
protected:
    int64_t at = 0;  // a tick after the chat's start, where typing begins

    void SetUp() override {
        DoorTest::SetUp();
        texts[TextSysopTypes] = "<S>";
        texts[TextCallerTypes] = "<C>";
        Use("1", "1");
        Start();
        M.clock = Seconds(600);
        at = M.clock + 10;
    }

    void Sysop(std::string_view keys) { test::PushKeys(keys, at); }
    void Caller(std::string_view bytes) { test::PushLine(bytes, at); }
    // What follows comes well after what came before was taken.
    void Then() { at += Seconds(10); }
    void SysopEnds() {
        Then();
        Sysop("\x1b");
    }

    // The ANSI caller's clear stands for the text's form feed.
    std::string Opening() const {
        return "\x1b[0m\x1b[2J\x1b[H" + texts[TextChatOpen].substr(1) + CrLf + texts[TextChatGreeting] + CrLf;
    }
    std::string Closing() const { return texts[TextChatClose] + CrLf; }
    // Everything chat sent: its opening, what the typing gave, its closing.
    std::string Sent(const std::string& typed) const { return Opening() + typed + Closing(); }

    static bool OnScreen(const std::string& text) {
        for (int row = 1; row <= 23; ++row)
            if (test::PageRow(row).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ChatTest, AltCOpensChatThatOnlyTheSysopsEscapeEnds) {
    test::PushAlt(AltC);
    Sysop("a");
    Then();
    test::PushAlt(AltC, at);  // chat runs already: nothing
    Then();
    Caller("\x1b" "b");  // the caller's ESC is neither shown nor an end
    SysopEnds();
    SysopKeys();
    EXPECT_EQ(M.lineOut, Sent("<S>a<C>b<S>"));
    EXPECT_TRUE(OnScreen("\xfe ESC to End Chat Mode"));  // the sysop's hint, local only
    EXPECT_TRUE(OnScreen("<S>a<C>b<S>"));
    EXPECT_TRUE(M.keys.empty());
    EXPECT_EQ(Settings[SettingChatActive], 0);
    EXPECT_EQ(Settings[SettingSysopReturned], 1);
}

TEST_F(ChatTest, WhatWasTypedBeforeTheChatIsDiscarded) {
    test::PushLine("old");
    test::PushKeys("old");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<S>"));
}

TEST_F(ChatTest, SysopsEscapeEndsEvenAfterTheCallerTyped) {
    Caller("hi");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>hi<S>"));
}

// Only the sysop's ESC ends a chat; a sysop who has gone (the watcher of a
// headless node left) must not leave the caller in it for good.
TEST_F(ChatTest, ASysopWhoLeftEndsTheChat) {
    M.consolePresent = false;
    Caller("still there?");  // typed once the chat runs: never echoed
    SysopEnds();             // what a sysop still there would have done later
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent(""));
    EXPECT_EQ(Settings[SettingChatActive], 0);
}

// While the sysop types, the caller's bytes wait in the line's buffer and
// come in the cycles after; none is lost. (The clock reaches both in the
// cycle's keyboard read, so the caller's first byte is taken then.)
TEST_F(ChatTest, CallersBytesWaitWhileTheSysopTypes) {
    Caller("123");
    Sysop("xyz");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>1<S>xyz<C>23<S>"));
}

// A held Alt key reads no local key in its cycle; its hot-key runs in the
// next cycle's poll, and the caller's byte is still shown.
TEST_F(ChatTest, HotKeysWorkInChatAndLoseNoCallerByte) {
    int32_t start = State.StartTime;
    test::PushAlt(AltEquals, at);
    test::PushAlt(AltEquals, at);
    Caller("m");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>m<S>"));
    EXPECT_EQ(State.StartTime, start + 120);
}

TEST_F(ChatTest, CallersEscapeAndLetterReachNoHotKey) {
    Caller("\x1bj\x1bh\x1bx\x1b" "c");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>jhxc<S>"));
    EXPECT_EQ(M.shellRuns, 0);
    EXPECT_TRUE(M.dtr.empty());
}

TEST_F(ChatTest, ShellFromChatComesBackToIt) {
    test::PushAlt(AltJ, at);
    Then();
    Caller("k");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.shellRuns, 1);
    EXPECT_EQ(M.lineOut, Sent(CrLf + texts[TextShellNotice] + CrLf + CrLf + texts[TextShellReturn] + CrLf +
                              CrLf + "<C>k<S>"));
}

struct EditCase {
    const char* name;
    std::string_view caller;  // typed first
    std::string_view sysop;   // typed after; NUL and a scan code is an extended key
    const char* sent;         // between the opening and the closing
};

using namespace std::string_view_literals;
constexpr EditCase EditCases[] = {
    {"BS at the start of a line does nothing", "", "\b", "<S>"},
    {"BS after two characters rubs out one", "ab", "\b", "<C>ab<S>\b \b"},
    {"BS after CR does nothing", "ab\r", "\b", "<C>ab\r\n<S>"},
    {"BS past the buffer's start does nothing", "a", "\b\b", "<C>a<S>\b \b"},
    {"a cursor key is ignored but switches the typist", "a", "\0Hb"sv, "<C>a<S>b"},
    {"a function key alone switches the typist", "a", "\0;"sv, "<C>a<S>"},
    {"the caller's DEL rubs out as BS", "ab\x7f", "", "<C>ab\b \b<S>"},
};

class ChatEdit : public ChatTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ChatEdit, LineEditingKeys) {
    const EditCase& c = GetParam();
    Caller(c.caller);
    Then();
    std::string_view sysop = c.sysop;
    for (size_t i = 0; i < sysop.size(); ++i) {
        if (sysop[i] == '\0') {
            test::PushExtended(static_cast<uint8_t>(sysop[++i]), at);
        } else {
            test::PushKey(static_cast<uint8_t>(sysop[i]), at);
        }
    }
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent(c.sent));
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatEdit, ::testing::ValuesIn(EditCases), test::ByName());

// An extended key the chat does not use still makes the sysop the typist,
// so the caller's next byte comes under the caller's prefix again.
struct LoneKey {
    const char* name;
    uint8_t scan;
};

class ChatLoneKey : public ChatTest, public ::testing::WithParamInterface<LoneKey> {};

TEST_P(ChatLoneKey, ASysopsLoneExtendedKeyGivesThePrefixesAsAnyKey) {
    Caller("a");
    Then();
    test::PushExtended(GetParam().scan, at);
    Then();
    Caller("b");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>a<S><C>b<S>"));
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatLoneKey, ::testing::Values(LoneKey{"Up", 72}, LoneKey{"F1", 59}),
                         test::ByName());

// Without a space, the 80th character ends the line where it stands and
// the next character starts a fresh buffer.
TEST_F(ChatTest, EightiethCharacterWithoutASpace) {
    Caller(std::string(79, 'x') + "y" + "z\b\b");
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>" + std::string(79, 'x') + "yz" + RubOut + "<S>"));
}

// The unfinished word goes to a new line: rubbed out where it stood (the
// new byte is not on the screen yet), and printed whole below.
TEST_F(ChatTest, EightiethCharacterWrapsTheUnfinishedWord) {
    std::string line = std::string(69, 'a') + " " + "bbbbb";
    Caller(line + "ccccc");
    SysopEnds();
    SysopChat();
    std::string rubbed;
    for (int i = 0; i < 9; ++i) rubbed += RubOut;
    EXPECT_EQ(M.lineOut, Sent("<C>" + line + "cccc" + rubbed + CrLf + "bbbbbccccc<S>"));
    EXPECT_TRUE(OnScreen("bbbbbccccc<S>"));
}

struct SpaceCase {
    size_t space;  // position of the last space, from 1
    std::string sent;
};

class ChatSpaceAtLineEnd : public ChatTest, public ::testing::WithParamInterface<SpaceCase> {};

// A space at 79 or 80 leaves nothing on the screen to rub out.
TEST_P(ChatSpaceAtLineEnd, WrapWithTheSpaceAtTheLineEnd) {
    const SpaceCase& c = GetParam();
    std::string typed = std::string(c.space - 1, 'a') + " ";
    typed.resize(80, 'b');
    Caller(typed);
    SysopEnds();
    SysopChat();
    EXPECT_EQ(M.lineOut, Sent("<C>" + c.sent + "<S>"));
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatSpaceAtLineEnd,
                         ::testing::Values(SpaceCase{79, std::string(78, 'a') + " " + CrLf + "b"},
                                           SpaceCase{80, std::string(79, 'a') + CrLf}),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) {
                             return "SpaceAt" + std::to_string(info.param.space);
                         });

}  // namespace
