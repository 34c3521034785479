// The call log: one line per call naming how it ended, with the caller's
// fields kept on that line whatever the drop file held.
#include "door/calllog.h"

#include "tests/case_name.h"
#include "tests/door/door_values.h"
#include "tests/machine/calllog_machine.h"
#include "tests/menu/program.h"

#include <string>

using namespace morvan;

namespace {

using test::M;

std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos && line.rfind(name + "=", 0) == 0) at = 0;
    else if (at == std::string::npos) return "<none>";
    else ++at;
    // Skips the name and its equals sign: for node=1 at position 0 the value begins at 4 + 1 = 5.
    size_t begin = at + name.size() + 1;
    // A quoted value runs to the next quote and keeps both quotes, so expected values must carry
    // them too. An unquoted value stops at a space, or at the end of the line when it is the last
    // field.
    size_t end = line[begin] == '"' ? line.find('"', begin + 1) + 1 : line.find(' ', begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

class CallLogProgram : public program::Program {
protected:
    void SetUp() override {
        Program::SetUp();
        test::CallLogReset();
    }
    static std::string OnlyLine() {
        EXPECT_EQ(test::LogLines.size(), 1u);
        return test::LogLines.empty() ? std::string() : test::LogLines.back();
    }
};

// The program's own ways to end, each logged once with its reason.
struct Ending {
    const char* name;
    // Called after the drop file is in place and before Run, so it can only queue events for
    // later. As a plain function pointer it takes lambdas without captures.
    void (*script)();
    // Written into the drop file and expected back as allowed=.
    int minutes;
    const char* ended;
};

class ProgramEnding : public CallLogProgram, public ::testing::WithParamInterface<Ending> {};

// Carrier loss, time limit and signals still count as a normal end of the program: Run returns 0
// and status= is 0 for each row. Status 1 is what the start-up failures below give.
TEST_P(ProgramEnding, EachEndingNamesItself) {
    const Ending& c = GetParam();
    DropFile(program::DoorSysPath, program::DoorSys("GR", c.minutes));
    c.script();
    ASSERT_EQ(Run(), 0);
    std::string line = OnlyLine();
    EXPECT_EQ(Field(line, "ended"), c.ended) << line;
    EXPECT_EQ(Field(line, "node"), "1");
    EXPECT_EQ(Field(line, "kind"), "DOOR.SYS");
    EXPECT_EQ(Field(line, "caller"), "\"Jane Doe\"");
    EXPECT_EQ(Field(line, "allowed"), std::to_string(c.minutes));
    EXPECT_EQ(Field(line, "status"), "0");
}

// Each row but the time limit has 60 minutes, so its own event comes first. The time-limit row has
// 1 minute and queues one Enter, with nothing after it to end the call sooner.
INSTANTIATE_TEST_SUITE_P(
    CallLog, ProgramEnding,
    ::testing::Values(
        Ending{"Enter", [] { test::PushKeys("\r"); test::PushKeys("\r", 100); }, 60, "enter"},
        Ending{"carrier", [] { test::PushKeys("\r"); test::DropCarrier(100); }, 60, "carrier-loss"},
        Ending{"time limit", [] { test::PushKeys("\r"); }, 1, "time-limit"},
        Ending{"hang-up signal", [] {
                   test::PushKeys("2\r");
                   // The handler is looked up in M when the batch runs, not when the script does:
                   // the door installs its handlers during start-up, which is still to come at
                   // that point.
                   M.onBatch = [] { M.hangupHandler(); };
               }, 60, "signal"},
        Ending{"terminate signal", [] {
                   test::PushKeys("2\r");
                   M.onBatch = [] { M.terminateHandler(); };
               }, 60, "signal"}),
    test::ByName());

// With no drop file read there is no caller, and the field is a bare - without quotes, unlike a
// real name.
TEST_F(CallLogProgram, StartUpFailureIsLoggedWithStatusOne) {
    M.commandTail = " C:\\BBS\\DOOR.SYS";  // no such file
    ASSERT_EQ(Run(), 1);
    std::string line = OnlyLine();
    EXPECT_EQ(Field(line, "ended"), "start-up-failure") << line;
    EXPECT_EQ(Field(line, "caller"), "-");
    EXPECT_EQ(Field(line, "status"), "1");
}

// The drop file was read but the caller's line never opened: no call was
// made, though the log still says whose it was.
TEST_F(CallLogProgram, LineThatCannotOpenIsAStartUpFailure) {
    // Ten hours are 600 minutes: a log that counted from a start never set could show a large
    // used= where 0 is wanted.
    M.clock = test::Seconds(10 * 60 * 60);  // the clock far from the call's start value
    M.lineRefused = true;
    DropFile(program::DoorSysPath, program::DoorSys("GR", 60));
    ASSERT_EQ(Run(), 1);
    std::string line = OnlyLine();
    EXPECT_EQ(Field(line, "ended"), "start-up-failure") << line;
    EXPECT_EQ(Field(line, "used"), "0") << line;
    EXPECT_EQ(Field(line, "caller"), "\"Jane Doe\"");
    EXPECT_EQ(Field(line, "status"), "1");
}

// The second Enter comes at 300 seconds, which is 5 minutes and not yet a sixth.
TEST_F(CallLogProgram, MinutesUsedAreTheMinutesBegun) {
    DropFile(program::DorinfoPath, program::Dorinfo());
    test::PushKeys("\r");
    test::PushKeys("\r", test::Seconds(5 * 60));
    ASSERT_EQ(Run(), 0);
    std::string line = OnlyLine();
    EXPECT_EQ(Field(line, "used"), "5") << line;
    EXPECT_EQ(Field(line, "node"), "1");
    EXPECT_EQ(Field(line, "kind"), "DORINFO");
}

// A file of a known kind that cannot be used: the line still says which.
struct UnusableFile {
    const char* name;
    const char* path;
    std::string bytes;
    const char* kind;
    const char* node;
};

class UnusableDropFile : public CallLogProgram,
                            public ::testing::WithParamInterface<UnusableFile> {};

// The kind follows from the file's name, not its content: good DOOR.SYS bytes under USERS.DAT give
// -, while an empty DORINFO3.DEF still gives its kind and node 3.
TEST_P(UnusableDropFile, StartUpFailureNamesTheKindItRecognised) {
    const UnusableFile& c = GetParam();
    DropFile(c.path, c.bytes);
    ASSERT_EQ(Run(), 1);
    std::string line = OnlyLine();
    EXPECT_EQ(Field(line, "ended"), "start-up-failure") << line;
    EXPECT_EQ(Field(line, "kind"), c.kind) << line;
    EXPECT_EQ(Field(line, "node"), c.node) << line;
}

INSTANTIATE_TEST_SUITE_P(
    CallLog, UnusableDropFile,
    ::testing::Values(
        UnusableFile{"cut DOOR.SYS", "C:\\BBS\\DOOR.SYS", program::DoorSys("GR").substr(0, 40),
                     "DOOR.SYS", "-"},
        UnusableFile{"empty DORINFO3", "C:\\BBS\\DORINFO3.DEF", "", "DORINFO", "3"},
        UnusableFile{"unknown name", "C:\\BBS\\USERS.DAT", program::DoorSys("GR"), "-", "-"}),
    test::ByName());

// These tests call the door directly instead of running the menu program, so the fixture begins
// the log record itself, after the reset.
class CallLogDoor : public doortest::DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        test::CallLogReset();
        CallLogBegin();
    }
};

// Endings the menu program cannot reach, told by their paths.
TEST_F(CallLogDoor, KeyWaitInactivity) {
    Use("1", "1");
    // Must be set before Start, which hands the settings to DoorInit. At 60 seconds it runs out
    // long before the fixture's 180 minutes, so the time limit cannot be the ending.
    settings[SettingInactivitySeconds] = 60;
    Start();
    ASSERT_EQ(test::Run(KeyWait), 0);
    EXPECT_EQ(Field(test::LogLines.back(), "ended"), "inactivity");
}

struct SysopEnding {
    CallEnding reason;
    const char* name;
};

class CallLogSysopKey : public CallLogDoor, public ::testing::WithParamInterface<SysopEnding> {};

// The first reason reported is the one logged. Neither the later CarrierLoss nor DoorExit, which
// gives "exit" when no reason was set, may replace it.
TEST_P(CallLogSysopKey, KeyEndingNamesTheKey) {
    Start();
    CallLogEnding(GetParam().reason);
    CallLogEnding(CallEnding::CarrierLoss);  // what the path then runs into
    ASSERT_EQ(test::Run(DoorExit), 0);
    EXPECT_EQ(Field(test::LogLines.back(), "ended"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Door, CallLogSysopKey,
                         ::testing::Values(SysopEnding{CallEnding::HangUpKey, "hang-up-key"},
                                           SysopEnding{CallEnding::ExitKey, "exit-key"}),
                         test::ByName());

// used= is the call's own time in minutes begun, whatever the sysop's
// minute keys did to the limit; seconds= the same time whole.
struct CallTime {
    int elapsed;
    const char* used;
};

class CallLogUsed : public CallLogDoor, public ::testing::WithParamInterface<CallTime> {};

// The clock is moved by hand between Start and DoorExit, so the call lasts exactly elapsed
// seconds. Minutes round up: 0 gives 0, 1 gives 1, 300 gives 5, and 330, being 5.5 minutes, gives
// 6.
TEST_P(CallLogUsed, UsedIsTheCallsOwnMinutesBegun) {
    const CallTime& c = GetParam();
    Start();
    test::M.clock += test::Seconds(c.elapsed);
    ASSERT_EQ(test::Run(DoorExit), 0);
    EXPECT_EQ(Field(test::LogLines.back(), "used"), c.used);
    EXPECT_EQ(Field(test::LogLines.back(), "seconds"), std::to_string(c.elapsed));
}

INSTANTIATE_TEST_SUITE_P(Door, CallLogUsed,
                         ::testing::Values(CallTime{0, "0"}, CallTime{1, "1"}, CallTime{300, "5"},
                                           CallTime{330, "6"}),
                         [](const ::testing::TestParamInfo<CallTime>& info) {
                             // CallTime has no name field for ByName to read, so the case name is
                             // built from the seconds, as in After300Seconds.
                             return "After" + std::to_string(info.param.elapsed) + "Seconds";
                         });

TEST_F(CallLogDoor, UsedIgnoresTheSysopsMinuteKeys) {
    Use("1", "1");
    texts[TextMinutesLeft] = "3";
    Start();
    // Three presses against 3 minutes bring the time limit within seconds. The call has then only
    // begun its first minute, so used= is 1 and not the 3 allowed.
    for (int64_t at : {1, 2, 3}) test::PushAlt(130, test::M.clock + test::Seconds(at));  // Alt-minus
    ASSERT_EQ(test::Run(KeyWait), 0);
    std::string line = test::LogLines.back();
    EXPECT_EQ(Field(line, "ended"), "time-limit") << line;
    EXPECT_EQ(Field(line, "used"), "1") << line;
}

// The caller's name and line come from the drop file: nothing in them can
// end the line early or forge a field.
TEST_F(CallLogDoor, CallerFieldsAreQuotedAndCut) {
    // Quotes, backslashes, control bytes and bytes such as 8E become \x and two upper-case hex
    // digits. Escaping the quote keeps the value's end findable, and escaping the backslash keeps
    // typed text from looking like an escape. The 200 characters of the line text are cut to 80.
    Use("1", "1");
    texts[TextCallerName] = "Jo \"X\" \\\r\nnode=9 \x8e\x7f";
    texts[TextBaud] = std::string(200, 'b');
    Start();
    ASSERT_EQ(test::Run(DoorExit), 0);
    std::string line = test::LogLines.back();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Field(line, "caller"), "\"Jo \\x22X\\x22 \\x5C\\x0D\\x0Anode=9 \\x8E\\x7F\"");
    EXPECT_EQ(Field(line, "line"), "\"" + std::string(80, 'b') + "\"");
    EXPECT_EQ(Field(line, "ended"), "exit");
}

// A node of 0 means none is known. Spaces around the number are accepted, but other text, an empty
// field or 99999999 gives 0. Kind 1 takes the number from the file name, and kind 6 gives none.
TEST(DropFileNode, FromTheFilesThatGiveOne) {
    struct Case {
        int16_t kind;
        const char* path;
        const char* nodeText;
        int32_t node;
    };
    constexpr Case cases[] = {
        {2, "DOOR.SYS", "3", 3},
        {2, "DOOR.SYS", " 12 ", 12},
        {2, "DOOR.SYS", "x1", 0},
        {2, "DOOR.SYS", "99999999", 0},
        {2, "DOOR.SYS", "", 0},
        {8, "DOOR32.SYS", "4", 4},
        {1, "C:\\BBS\\DORINFO3.DEF", "", 3},
        {1, "C:\\BBS\\DORINFO.DEF", "", 0},
        {6, "CHAIN.TXT", "", 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure; EXPECT then lets the remaining rows run.
        SCOPED_TRACE(c.path + std::string(" ") + c.nodeText);
        EXPECT_EQ(DropFileNode(c.kind, c.path, c.nodeText), c.node);
    }
}

}  // namespace
