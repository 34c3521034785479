// Text and file display: which file is shown, what reaches the line and the
// local screen, hot keys, pause and stop, the More prompt, and what a
// display file holds after its Ctrl-Z or with bare LF line ends.
#include "door/extras/display.h"
#include "door/terminal/display_file.h"

#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace morvan;

using namespace std::string_literals;

namespace {

using doortest::CrLf;
using doortest::DoorTest;
using test::M;
using test::Seconds;

// Files are placed in the test machine, a caller is started, keys are queued for given ticks, and
// a display routine then runs until it returns or ends the call. What it sent is compared byte for
// byte with M.lineOut, and the local page is checked beside it. Keys must be queued before the
// display, since the machine's clock moves only while the door runs. Later tests take the expected
// bytes from the display-file rule applied to the whole file and check that pieces, lines and
// reads cut at awkward places give the same.
const std::string Art = "Line one is here" + CrLf + "Line two is here" + CrLf + "Line three" + CrLf;

class DisplayTest : public DoorTest {
protected:
    // A caller on the UART in ANSI unless told otherwise.
    void StartCaller(const std::string& graphics = "1") {
        Use("1", graphics);
        Start();
    }

    // Keys that come only after a display of a few pieces has ended.
    static void KeysLater(std::string_view keys, int64_t after = 100) { test::PushKeys(keys, M.clock + after); }

    // Runs a display that must return by itself.
    static void Returns(const std::function<void()>& display) {
        // Run gives -1 when the display came back and the exit code when the door ended. The
        // ASSERT leaves only this helper, so the test goes on to its own checks after a failure.
        ASSERT_EQ(test::Run(display), -1) << "the display ended the call";
    }

    // An ANSI caller gets the ANSI clear for the header's form feed.
    std::string Header(DoorText text) const {
        // The header text starts with a form feed. An ANSI caller gets the escape sequences in its
        // place, so its first character is cut off here; the other levels get the text unchanged.
        if (State.GraphicsLevel != 1) return texts[text] + CrLf;
        return "\x1b[0m\x1b[2J\x1b[H" + texts[text].substr(1) + CrLf;
    }
    std::string NotFound() const { return texts[TextFileNotFound] + CrLf; }

    // Interrupt 14h with 09h in AH is the FOSSIL call that purges the output buffer. It can be
    // recorded only when the test has a FOSSIL driver answer first.
    static bool OutputPurged() {
        for (const test::IntCallRecord& call : M.intCalls)
            if (call.interrupt == 0x14 && call.in.ax == 0x0900) return true;
        return false;
    }
};

// The digit is used directly as an index, so graphics must be "0", "1" or "2".
std::string ModeName(const char* graphics) {
    constexpr const char* Names[] = {"Plain", "Ansi", "Avatar"};
    return Names[graphics[0] - '0'];
}

// ---- Choosing the file -------------------------------------------------------

struct SelectionCase {
    const char* graphics;
    bool ansPresent, ascPresent;
    const char* shown;  // nullptr: not found
};

// A graphics caller falls back from .ANS to .ASC, but a plain caller is not given the .ANS even
// when it is the only file there.
constexpr SelectionCase SelectionCases[] = {
    {"1", true, true, "ansi art"},
    {"2", true, true, "ansi art"},
    {"1", false, true, "plain art"},
    {"0", true, true, "plain art"},
    {"0", true, false, nullptr},
    {"1", false, false, nullptr},
};

class DisplaySelection : public DisplayTest, public ::testing::WithParamInterface<SelectionCase> {};

// Kind 1 returns without a wait, handing back the hot-key list in upper case. When no file is
// found, result keeps "before", the notice stays up for 72 ticks, about four seconds, and the
// report names the files that were tried: both for a graphics caller, the .ASC alone for a plain
// one.
TEST_P(DisplaySelection, GraphicsFileTakesAnsForGraphicsElseAscElseNotFound) {
    const SelectionCase& c = GetParam();
    if (c.ansPresent) M.files["menu.ans"] = "ansi art";
    if (c.ascPresent) M.files["menu.asc"] = "plain art";
    StartCaller(c.graphics);
    std::string result = "before";
    int64_t start = M.clock;
    Returns([&] { ShowGraphicsFile("MENU", "abq", result, 1); });
    if (c.shown) {
        EXPECT_EQ(M.lineOut, c.shown);
        EXPECT_EQ(result, "ABQ");
        EXPECT_EQ(test::Trimmed(1), c.shown);
    } else {
        EXPECT_EQ(M.lineOut, NotFound());
        EXPECT_EQ(result, "before");
        EXPECT_GE(M.clock - start, 72);
        EXPECT_LT(M.clock - start, 80);
        ASSERT_EQ(M.reports.size(), 1u);
        EXPECT_EQ(M.reports[0], std::string("display file ") +
                                    (c.graphics[0] == '0' ? "" : "MENU.ANS or ") +
                                    "MENU.ASC not found");
    }
}

INSTANTIATE_TEST_SUITE_P(Display, DisplaySelection, ::testing::ValuesIn(SelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) {
                             const SelectionCase& c = info.param;
                             const bool none = !c.ansPresent && !c.ascPresent;
                             return ModeName(c.graphics) + (c.ansPresent ? "Ans" : "") +
                                    (c.ascPresent ? "Asc" : "") + (none ? "None" : "");
                         });

// ---- Hot keys ------------------------------------------------------------------

TEST_F(DisplayTest, HotKeyDuringDisplayStopsItAfterOnePieceAndPurges) {
    // A FOSSIL driver answers, so that the purge goes out as an interrupt call that OutputPurged
    // can find.
    M.fossilAnswer = 0x1954;
    M.files["MENU.ANS"] = Art;
    StartCaller();
    test::PushKeys("b");
    std::string hotKeys = "abq", result;
    Returns([&] { ShowGraphicsFile("MENU", hotKeys, result, 0); });
    // Output goes in pieces of 12 bytes with a look at the keys after each, so the waiting "b"
    // lets just "Line one is " out.
    EXPECT_EQ(M.lineOut, Art.substr(0, 12));
    EXPECT_EQ(result, "B");
    EXPECT_EQ(hotKeys, "abq");
    EXPECT_TRUE(OutputPurged());
}

// X, Z and 1 are read and thrown away until Q matches. The "a" due at tick 200 is still queued,
// which shows that the wait ended at Q and not at a later hot key.
TEST_F(DisplayTest, KindZeroWaitsAfterTheFileForAHotKeyIgnoringOthers) {
    M.files["MENU.ANS"] = Art;
    StartCaller();
    KeysLater("xz1q");
    test::PushKeys("a", M.clock + 200);
    std::string result;
    Returns([&] { ShowGraphicsFile("MENU", "abq", result, 0); });
    EXPECT_EQ(M.lineOut, Art);
    EXPECT_EQ(result, "Q");
    EXPECT_EQ(M.keys.size(), 1u);  // the wait ended at Q
}

TEST_F(DisplayTest, CallersHotKeyFromTheLineCountsToo) {
    M.files["MENU.ANS"] = Art;
    StartCaller();
    test::PushLine("q", M.clock + 100);
    std::string result;
    Returns([&] { ShowGraphicsFile("MENU", "abq", result, 0); });
    EXPECT_EQ(result, "Q");
}

class DisplayKind : public DisplayTest, public ::testing::WithParamInterface<int16_t> {};

// The "a" is a valid hot key, but it falls due long after the display is over. It must still be
// queued at the end, which proves there was no wait.
TEST_P(DisplayKind, KindOneOrMoreReturnsWithTheUpperCasedList) {
    const int16_t kind = GetParam();
    M.files["MENU.ANS"] = Art;
    StartCaller();
    KeysLater("a");
    std::string result;
    Returns([&] { ShowGraphicsFile("MENU", "abq", result, kind); });
    EXPECT_EQ(M.lineOut, Art);
    EXPECT_EQ(result, "ABQ");
    EXPECT_EQ(M.keys.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayKind, ::testing::Values(int16_t{1}, int16_t{2}, int16_t{9}),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                             return "Kind" + std::to_string(info.param);
                         });

class DisplayNoHotKeys : public DisplayTest, public ::testing::WithParamInterface<bool> {};

// Kind 0 with an empty list has no key that could end a wait, so it must return at once, whether
// or not a key was typed meanwhile. The result is emptied rather than left at "old".
TEST_P(DisplayNoHotKeys, WaitWithoutHotKeysReturns) {
    const bool keyDuringDisplay = GetParam();
    M.files["MENU.ANS"] = Art;
    StartCaller();
    if (keyDuringDisplay) test::PushKeys("x");
    std::string result = "old";
    Returns([&] { ShowGraphicsFile("MENU", "", result, 0); });
    EXPECT_EQ(M.lineOut, Art);
    EXPECT_EQ(result, "");

    if (keyDuringDisplay) test::PushKeys("x");
    std::string hotKeys;
    Returns([&] { ShowText("text", hotKeys, result, 0); });
    EXPECT_EQ(result, "");
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayNoHotKeys, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "KeyTypedDuringTheDisplay" : "NoKey");
                         });

// ShowText writes its answer into hotKeys as well as into result, unlike ShowGraphicsFile, which
// leaves its list alone. That is why hotKeys is filled again before each call here.
TEST_F(DisplayTest, TextWaitsForAHotKeyAndHandsItBack) {
    StartCaller();
    const std::string text = "Choose: (Y)es or (N)o, or (Q)uit";
    KeysLater("n");
    std::string hotKeys = "ynq", result;
    Returns([&] { ShowText(text, hotKeys, result, 0); });
    EXPECT_EQ(M.lineOut, text);
    EXPECT_EQ(hotKeys, "N");
    EXPECT_EQ(result, "N");

    // A hot key during the text ends it there: no further piece, no wait.
    M.lineOut.clear();
    test::PushKeys("y");
    hotKeys = "ynq";
    Returns([&] { ShowText(text, hotKeys, result, 0); });
    // One piece of 12 characters, "Choose: (Y)e", is out before the key is seen.
    EXPECT_EQ(M.lineOut, text.substr(0, 12));
    EXPECT_EQ(result, "Y");

    M.lineOut.clear();
    hotKeys = "ynq";
    Returns([&] { ShowText(text, hotKeys, result, 1); });
    EXPECT_EQ(M.lineOut, text);
    EXPECT_EQ(hotKeys, "YNQ");
    EXPECT_EQ(result, "YNQ");
}

// No key is ever queued, so the wait runs into the inactivity limit and the door exits with 0.
// Returns cannot be used, as it expects the display to come back.
TEST_F(DisplayTest, HotKeyWaitEndsAtTheInactivityLimit) {
    M.files["MENU.ANS"] = Art;
    StartCaller();
    std::string result;
    EXPECT_EQ(test::Run([&] { ShowGraphicsFile("MENU", "abq", result, 0); }), 0);
    EXPECT_NE(M.lineOut.find(texts[TextInactivityHangUp]), std::string::npos);
}

// ---- Pause and stop in every mode ----------------------------------------------

struct KeyModeCase {
    const char* name;
    std::function<void()> show;
    DoorText header;  // 0 for none
    bool stops, pauses;
    const char* firstPiece;
    // Needed because a purge is also seen in modes 1 and 4, where S does nothing but the later Q
    // ends the wait.
    bool endsByHotKey = false;  // the Q that ends the wait purges as well
};

// The table's functions run long after this one has returned, so the strings they use are static.
// The Q is queued when a case runs, not when the table is built: its due tick is counted from the
// clock of that moment. The kinds map to modes in order: text 0, 1 and 2 are modes 1 to 3,
// graphics files 4 and 5, plain files 6 and 7, paged files 8 and 9.
std::vector<KeyModeCase> KeyModeCases() {
    static std::string hotKeys, result;
    // Modes 1 and 4 then wait for their hot key, which comes later.
    static const auto thenQ = [] { test::PushKeys("q", M.clock + 100); };
    return {
        {"text, mode 1", [] { thenQ(); hotKeys = "q"; ShowText(Art, hotKeys, result, 0); },
         DoorText{}, false, false, "", true},
        {"text, mode 2", [] { hotKeys.clear(); ShowText(Art, hotKeys, result, 1); },
         DoorText{}, false, false, ""},
        {"text, mode 3", [] { hotKeys.clear(); ShowText(Art, hotKeys, result, 2); },
         DoorText{}, true, true, "Line one is "},
        {"file, mode 4", [] { thenQ(); ShowGraphicsFile("ART", "q", result, 0); }, DoorText{}, false,
         false, "", true},
        {"file, mode 5", [] { ShowGraphicsFile("ART", "", result, 1); }, DoorText{}, false, false, ""},
        {"file, mode 6", [] { ShowFile("ART.ASC", 0); }, TextStopOrPause, true, true, "Line one is "},
        {"file, mode 7", [] { ShowFile("ART.ASC", 1); }, TextPauseOnly, false, true, ""},
        {"paged, mode 8", [] { ShowFilePaged("ART.ASC", 0); }, TextStopOrPause, true, true,
         "Line one is here\r\n"},
        {"paged, mode 9", [] { ShowFilePaged("ART.ASC", 1); }, TextPauseOnly, false, true, ""},
    };
}

class DisplayKeyMode : public DisplayTest, public ::testing::WithParamInterface<KeyModeCase> {};

// The S waits before the display begins, so a mode that can be stopped ends after its first piece:
// 12 bytes, or one whole line when paged. The other modes show everything but still read the S and
// drop it, hence the empty key queue in all of them.
TEST_P(DisplayKeyMode, StopKeyEndsOnlyTheModesThatOfferIt) {
    const KeyModeCase& c = GetParam();
    M.fossilAnswer = 0x1954;
    M.files["ART.ASC"] = Art;
    StartCaller();
    test::PushKeys("s");
    Returns(c.show);
    std::string header = c.header ? Header(c.header) : "";
    EXPECT_EQ(M.lineOut, header + (c.stops ? c.firstPiece : Art));
    EXPECT_EQ(OutputPurged(), c.stops || c.endsByHotKey);
    EXPECT_TRUE(M.keys.empty());
}

// Z was typed before the pause began, so it must not end it, and the pause lasts its full fifteen
// seconds. In modes without a pause both keys are simply used up. The ten-second bound there
// leaves room for modes 1 and 4, whose Q comes after 100 ticks, about five and a half seconds.
TEST_P(DisplayKeyMode, PauseKeyWaitsTheLongestPauseInTheModesThatOfferIt) {
    const KeyModeCase& c = GetParam();
    M.files["ART.ASC"] = Art;
    StartCaller();
    test::PushKeys("pz");  // the pause drops what was typed before it
    int64_t start = M.clock;
    Returns(c.show);
    std::string header = c.header ? Header(c.header) : "";
    EXPECT_EQ(M.lineOut, header + Art);
    if (c.pauses) {
        EXPECT_GT(M.clock - start, Seconds(14));
        EXPECT_LE(M.clock - start, Seconds(15) + 4);
    } else {
        EXPECT_LT(M.clock - start, Seconds(10));
    }
    EXPECT_TRUE(M.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayKeyMode, ::testing::ValuesIn(KeyModeCases()), test::ByName());

// The S arrives 50 ticks on, under three seconds, while the pause is running. Mode 6 would stop at
// an S, so the whole file coming out shows that the pause swallowed it.
TEST_F(DisplayTest, KeyEndsThePauseAndIsDropped) {
    M.files["ART.ASC"] = Art;
    StartCaller();
    test::PushKeys("p");
    KeysLater("s", 50);
    int64_t start = M.clock;
    Returns([] { ShowFile("ART.ASC", 0); });
    EXPECT_EQ(M.lineOut, Header(TextStopOrPause) + Art);  // the S did not stop it
    EXPECT_LT(M.clock - start, Seconds(4));
}

TEST_F(DisplayTest, PauseBegunBeforeMidnightLastsItsLength) {
    // 36 ticks are about two seconds, so the fifteen-second pause runs across midnight, where the
    // time of day starts again from zero. Its length must not change.
    M.clock = TicksPerDay - 36;
    M.files["ART.ASC"] = Art;
    StartCaller();
    test::PushKeys("p", M.clock);
    int64_t start = M.clock;
    Returns([] { ShowFile("ART.ASC", 1); });
    EXPECT_GT(M.clock - start, Seconds(14));
    EXPECT_LE(M.clock - start, Seconds(15) + 4);
}

// Either key would have had an effect in both displays, a stop or a pause. Both are still in the
// queue afterwards, so they were not even read.
TEST_F(DisplayTest, DisplayKeysOffLeavesKeysUnreadAndShowsEverything) {
    M.files["ART.ASC"] = Art;
    StartCaller();
    SetDisplayKeys(0);
    test::PushKeys("sp");
    Returns([] { ShowFile("ART.ASC", 0); });
    Returns([] { ShowFilePaged("ART.ASC", 0); });
    EXPECT_EQ(M.lineOut, Header(TextStopOrPause) + Art + Header(TextStopOrPause) + Art);
    EXPECT_EQ(M.keys.size(), 2u);
}

TEST_F(DisplayTest, LostCarrierEndsTheCallWithinOnePiece) {
    M.files["ART.ASC"] = Art;
    StartCaller();
    SetDisplayKeys(0);  // the sysop poll runs all the same
    test::DropCarrier(M.clock);
    EXPECT_EQ(test::Run([] { ShowFile("ART.ASC", 0); }), 0);
    // Bytes 12 to 23 of Art are its second piece; it must not appear in what was sent.
    EXPECT_EQ(M.lineOut.find(Art.substr(12, 12)), std::string::npos);
}

// ---- The More prompt -------------------------------------------------------------

std::string Lines(int from, int to) {
    std::string lines;
    for (int i = from; i <= to; ++i) lines += "Line " + std::to_string(i) + CrLf;
    return lines;
}

// Unlike Lines, this builds the file itself with the line end under test, and it ends the last
// line as well.
std::string NumberedFile(int count, const std::string& end) {
    std::string file;
    for (int i = 1; i <= count; ++i) file += "Line " + std::to_string(i) + end;
    return file;
}

struct LineEndCase {
    const char* name;
    const char* end;
};

constexpr LineEndCase LineEndCases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};

class DisplayMore : public DisplayTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(DisplayMore, PagedFileAsksMoreAfterTwentyLinesThenEveryTwentyTwo) {
    const std::string prompt = texts[TextMore];
    const std::string rubOut(12, '\b');
    M.files["LONG.TXT"] = NumberedFile(50, GetParam().end);
    StartCaller();
    KeysLater("y", 100);
    KeysLater("\r", 200);
    Returns([] { ShowFilePaged("LONG.TXT", 0); });
    EXPECT_EQ(M.lineOut, Header(TextStopOrPause) + Lines(1, 20) + prompt + "Y" + rubOut +
                             Lines(21, 42) + prompt + rubOut + Lines(43, 50));
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayMore, ::testing::ValuesIn(LineEndCases), test::ByName());

TEST_F(DisplayTest, NoAtTheMorePromptEndsTheDisplay) {
    M.files["LONG.TXT"] = NumberedFile(50, "\r\n");
    StartCaller();
    KeysLater("x", 100);  // matches nothing: the prompt keeps waiting
    KeysLater("n", 150);
    Returns([] { ShowFilePaged("LONG.TXT", 1); });
    EXPECT_EQ(M.lineOut, Header(TextPauseOnly) + Lines(1, 20) + texts[TextMore] + "N" +
                             std::string(12, '\b'));
    EXPECT_TRUE(M.keys.empty());
}

// An empty file is still a file that was found: the header goes out, with no notice and no blank
// line after it.
TEST_F(DisplayTest, EmptyPagedFileShowsOnlyTheHeader) {
    M.files["EMPTY.TXT"] = "";
    StartCaller();
    Returns([] { ShowFilePaged("EMPTY.TXT", 0); });
    EXPECT_EQ(M.lineOut, Header(TextStopOrPause));
}

// ---- What a display file sends ---------------------------------------------------

TEST_F(DisplayTest, FileOfOddLengthIsShownWhole) {
    const std::string file = "0123456789abcdefghijklmnopqrstu";  // 31 bytes
    M.files["ODD.ANS"] = file;
    StartCaller();
    std::string result;
    Returns([&] { ShowGraphicsFile("ODD", "", result, 1); });
    EXPECT_EQ(M.lineOut, file);
    EXPECT_EQ(test::Trimmed(1), file);
}

struct CtrlZCase {
    const char* name;
    std::function<void()> show;
    // The header takes rows 1 and 2, so the third line of Art stands on row 5 with it and on row 3
    // without.
    int lastRow;  // where "Line three" stands
};

const CtrlZCase CtrlZCases[] = {
    {"graphics file", [] { std::string r; ShowGraphicsFile("ART", "", r, 1); }, 3},
    {"file", [] { ShowFile("ART.ASC", 1); }, 5},
    {"paged file", [] { ShowFilePaged("ART.ASC", 1); }, 5},
};

class DisplayCtrlZ : public DisplayTest, public ::testing::WithParamInterface<CtrlZCase> {};

// The form feed stands after the Ctrl-Z. Were it displayed, it would clear the local screen, so
// finding "Line three" in its row shows that display ended in time on that side too.
TEST_P(DisplayCtrlZ, FileDisplaysStopAtCtrlZ) {
    const CtrlZCase& c = GetParam();
    const std::string file = Art + "\x1a" + "SAUCE00Title\f" + std::string(100, '\0');
    M.files["ART.ASC"] = file;
    StartCaller();
    Returns(c.show);
    EXPECT_EQ(M.lineOut.find("SAUCE"), std::string::npos);
    EXPECT_EQ(M.lineOut.find('\x1a'), std::string::npos);
    EXPECT_TRUE(M.lineOut.ends_with("Line three" + CrLf));
    EXPECT_EQ(test::Trimmed(c.lastRow), "Line three");  // not wiped by the FF
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayCtrlZ, ::testing::ValuesIn(CtrlZCases), test::ByName());

// The raw send still makes CR LF of line ends and closes the unfinished last line "three" with
// one. ShowText changes nothing at all: its bare LF goes out as it is.
TEST_F(DisplayTest, RawSendAndTextsKeepWhatFollowsCtrlZ) {
    M.files["RAW.TXT"] = "one\r\ntwo\x1aSAUCE\nthree";
    StartCaller();
    Returns([] { SendFileRaw("RAW.TXT"); });
    EXPECT_EQ(M.lineOut, "one\r\ntwo\x1aSAUCE\r\nthree\r\n");
    EXPECT_EQ(test::Trimmed(1), "");  // nothing locally

    M.lineOut.clear();
    std::string hotKeys, result;
    Returns([&] { ShowText("a\x1a" "b\n", hotKeys, result, 1); });
    EXPECT_EQ(M.lineOut, "a\x1a" "b\n");
}

TEST_F(DisplayTest, BareLineFeedsGoOutAsCrLf) {
    // The CR LF at bytes 12 and 13 falls across two pieces.
    M.files["ART.ASC"] = "Line one\nLine two\r\nLine three\n\nLast";
    StartCaller();
    std::string result;
    Returns([&] { ShowGraphicsFile("ART", "", result, 1); });
    // Each of the two LFs after "Line three" is a line end of its own, which leaves row 4 blank
    // and puts "Last" on row 5.
    EXPECT_EQ(M.lineOut, "Line one\r\nLine two\r\nLine three\r\n\r\nLast");
    EXPECT_EQ(test::Trimmed(2), "Line two");
    EXPECT_EQ(test::Trimmed(5), "Last");
}

// An AVATAR file whose attribute is 0Ah and whose repeat count is 1Ah, with
// a bare LF after them and a SAUCE record after its Ctrl-Z.
const std::string AvatarArt = "A\x16\x01\x0aX\x19y\x1a\nB\x1aSAUCE00\f";

struct AvatarRuleCase {
    const char* name;
    const char* port;
    const char* graphics;
    const char* sent;  // nullptr: local mode, nothing is sent
    bool decoded;      // the local screen shows the commands' work
};

// For an AVATAR caller, 0Ah and 1Ah are the arguments of the colour and repeat commands, and the
// second 1Ah ends the file. For the others the first 0Ah becomes CR LF and the first 1Ah already
// ends it, so the B is never sent.
const AvatarRuleCase AvatarRuleCases[] = {
    {"avatar caller", "1", "2", "A\x16\x01\x0aX\x19y\x1a\r\nB", true},
    // Every byte is text for the others: the 0Ah is a line end, the 1Ah the end.
    {"ansi caller", "1", "1", "A\x16\x01\r\nX\x19y", false},
    {"plain caller", "1", "0", "A\x16\x01\r\nX\x19y", false},
    // Without a line the local screen decodes AVATAR whatever the level.
    {"local ansi", "0", "1", nullptr, true},
};

class DisplayAvatarRule : public DisplayTest, public ::testing::WithParamInterface<AvatarRuleCase> {};

TEST_P(DisplayAvatarRule, AvatarCommandBytesAreNoLineEndsNorTheFilesEnd) {
    const AvatarRuleCase& c = GetParam();
    // The same bytes stand under both names, because a plain caller is given the .ASC and the
    // others the .ANS.
    M.files["ART.ANS"] = AvatarArt;
    M.files["ART.ASC"] = AvatarArt;
    Use(c.port, c.graphics);
    Start();
    std::string result;
    Returns([&] { ShowGraphicsFile("ART", "", result, 1); });
    EXPECT_EQ(M.lineOut, c.sent ? c.sent : "");
    if (c.decoded) {
        // The repeat count 1Ah is 26, so 26 times y follows "AX", and the colour 0Ah is in force
        // from the X in column 2.
        EXPECT_EQ(test::Trimmed(1), "AX" + std::string(26, 'y'));
        EXPECT_EQ(test::AttrAt(1, 2), 0x0A);
        EXPECT_EQ(test::Trimmed(2), "B");
    }
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayAvatarRule, ::testing::ValuesIn(AvatarRuleCases), test::ByName());

// The first line holds a repeat of 13 z and stands on row 3, below the two header rows. The goto
// then puts C on row 13. Splitting at the 0Dh inside either command would break the command in two
// and add a line end.
TEST_F(DisplayTest, PagedAvatarLinesKeepTheirCommandsWhole) {
    // A goto to row 13 and a repeat count of 0Dh: neither ends a line.
    M.files["ART.AVT"] = "A\x16\x01\x0aX\x19z\x0d\r\nB\x16\x08\x0d\x01" "C\n\x1a" "SAUCE";
    StartCaller("2");
    Returns([] { ShowFilePaged("ART.AVT", 1); });
    EXPECT_EQ(M.lineOut, Header(TextPauseOnly) + "A\x16\x01\x0aX\x19z\x0d\r\n" +
                             "B\x16\x08\x0d\x01" "C\r\n");
    EXPECT_EQ(test::Trimmed(3), "AX" + std::string(13, 'z'));
    EXPECT_EQ(test::Trimmed(13), "C");
}

struct RuleCase {
    const char* name;
    std::string file;
    bool avatar;
    std::string sent;
};

// The commands differ in how many bytes they take, and those bytes pass unchanged: one for a
// colour, two for a goto, and five, three and four for the area commands 0Ah, 0Ch and 0Dh. A
// pattern gives its own length, so 03h takes three bytes and then the count. The first 0Ah or 1Ah
// after the arguments is text again: a line end or the end of the file. The s suffix keeps the
// NUL, at which a plain literal would be cut short.
const RuleCase RuleCases[] = {
    {"CR LF and LF CR stay", "a\r\nb\n\rc", false, "a\r\nb\r\n\rc"},
    {"a CR argument is no CR of the text", "\x16\x01\r\nx", true, "\x16\x01\r\r\nx"},
    {"goto row 10, column 26", "\x16\x08\x0a\x1a" "x\x1a", true, "\x16\x08\x0a\x1a" "x"},
    {"area commands", "\x16\x0a\x0a\x1a\x0a\x0a\x0a\x16\x0c\x1a\x0a\x0a\x16\x0d\x0a\x1a\x0a\x0a\n", true,
     "\x16\x0a\x0a\x1a\x0a\x0a\x0a\x16\x0c\x1a\x0a\x0a\x16\x0d\x0a\x1a\x0a\x0a\r\n"},
    {"commands without arguments", "\x16\x02\n\x16\x0e\x1a", true, "\x16\x02\r\n\x16\x0e"},
    {"a pattern's text and count", "\x16\x19\x03\n\x1a\n\x0a\n", true, "\x16\x19\x03\n\x1a\n\x0a\r\n"},
    {"an empty pattern takes its count", "\x16\x19\x00\x1a\n"s, true, "\x16\x19\x00\x1a\r\n"s},
    {"Ctrl-V Ctrl-V opens a command again", "\x16\x16\x01\x1a", true, "\x16\x16\x01\x1a"},
    {"a LF ends an ESC sequence as text", "\x1b[\n\x1a", true, "\x1b[\r\n"},
    {"no AVATAR: every byte is text", "\x16\x19\x03\n\x1a\n", false, "\x16\x19\x03\r\n"},
};

// The second pass reuses one DisplayFile over calls of a single byte, so a command, or a CR
// waiting for its LF, must be remembered from call to call. Its result has to match that of the
// whole text.
TEST(DisplayFileRule, SendsTheTextRuleOutsideAvatarCommandsWhateverTheReads) {
    for (const RuleCase& c : RuleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayFileBytes(c.file, c.avatar), c.sent);
        DisplayFile file;
        file.avatar = c.avatar;
        std::string byByte;
        for (char byte : c.file) DisplayFileSend(file, std::string_view(&byte, 1), byByte);
        EXPECT_EQ(byByte, c.sent);
    }
}

// The goto's 0Dh and 0Ah belong to the first line, which ends at the bare CR after b. CR LF ends
// "c" once, and the LF after it gives the empty line. The Ctrl-Z ends the last line without any
// line end, and the f behind it is never returned.
TEST(DisplayFileRule, LinesEndAtTextLineEndsAndTheFilesEnd) {
    const std::string bytes = "a\x16\x08\x0d\x0a" "b\rc\r\n\nd\n\x19\x0a\x1a" "e\x1a" "f\n";
    DisplayFile file;
    file.avatar = true;
    size_t pos = 0;
    std::string_view line;
    std::vector<std::string> lines;
    while (DisplayFileLine(file, bytes, pos, line)) lines.emplace_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\x16\x08\x0d\x0a" "b", "c", "", "d", "\x19\x0a\x1a" "e"}));
}

// Every place in a stretch of sixteen where a byte the rule acts on can
// fall, a CR before it: a long run must give what single bytes give.
TEST(DisplayFileRule, RunsGiveWhatSingleBytesGive) {
    for (bool avatar : {false, true})
        for (char special : {'\n', '\r', '\x1a', '\x16', '\x19'})
            for (size_t at = 0; at < 36; ++at) {
                // With 36 positions in 40 bytes, the special byte goes through two whole stretches
                // of sixteen and into a third, and at least four ordinary bytes always follow it.
                std::string file(40, 'x');
                file[at] = special;
                if (at > 0) file[at - 1] = '\r';
                SCOPED_TRACE(::testing::Message() << avatar << " byte " << int(special) << " at " << at);
                DisplayFile one;
                one.avatar = avatar;
                std::string byByte;
                for (char byte : file) DisplayFileSend(one, std::string_view(&byte, 1), byByte);
                EXPECT_EQ(DisplayFileBytes(file, avatar), byByte);
            }
}

// ---- Files longer than one read ---------------------------------------------------

struct PartCase {
    const char* name;
    std::string around;  // placed so that each of its bytes meets a part's end
    const char* graphics;
};

// The surrounding bytes are ones that a cut could spoil: a CR parted from its LF, or a command
// parted from arguments that look like a line end or the file's end.
const PartCase PartCases[] = {
    {"CR LF", "a\r\nb\r\n", "1"},
    {"bare LF", "a\nb\n", "1"},
    {"Ctrl-Z", "a\x1a" "b\n", "1"},
    {"an attribute of 0Ah", "a\x16\x01\x0a" "b\n", "2"},
    {"a pattern", "a\x16\x19\x02\n\x1a\x03" "b\n", "2"},
    {"a repeat of 1Ah", "a\x19\x0a\x1a" "b\n", "2"},
};

// The file as the rule sends it all at once, cut into lines as the whole
// file gives them: what a display must send, however the reads fall.
std::string SentWhole(const std::string& file, bool avatar) { return DisplayFileBytes(file, avatar); }

// Every line gets a CR LF, including a last one that has none in the file, since that is how the
// paged display sends it.
std::string LinesWhole(const std::string& file, bool avatar) {
    DisplayFile rule;
    rule.avatar = avatar;
    size_t pos = 0;
    std::string_view line;
    std::string sent;
    while (DisplayFileLine(rule, file, pos, line)) sent += std::string(line) + CrLf;
    return sent;
}

struct PartCut {
    // Points into PartCases, which lasts for the whole program, so the pointer stays valid when
    // the test runs.
    const PartCase* part;
    size_t shift;
    bool paged;
};

// Shifts run from 0 to the full length inclusive. At 0 the bytes begin right after the first read,
// at the full length they end exactly with it, and in between each possible cut is met. "CR LF"
// has six bytes, so it gives seven shifts, each shown paged and unpaged: 14 cases.
std::vector<PartCut> PartCuts() {
    std::vector<PartCut> cuts;
    for (const PartCase& c : PartCases)
        for (size_t shift = 0; shift <= c.around.size(); ++shift)
            for (bool paged : {false, true}) cuts.push_back({&c, shift, paged});
    return cuts;
}

class DisplayPartCut : public DisplayTest, public ::testing::WithParamInterface<PartCut> {};

TEST_P(DisplayPartCut, PiecesAndLinesAreTheSameWhereverAReadEnds) {
    const auto& [part, shift, paged] = GetParam();
    const PartCase& c = *part;
    const std::string file =
        std::string(DisplayReadPart - shift, 'x') + c.around + std::string(300, 'y') + "\r\nend";
    M.files["ART.TXT"] = file;
    StartCaller(c.graphics);
    Returns([&] { paged ? ShowFilePaged("ART.TXT", 1) : ShowFile("ART.TXT", 1); });
    const bool avatar = c.graphics[0] == '2';
    EXPECT_EQ(M.lineOut, Header(TextPauseOnly) + (paged ? LinesWhole(file, avatar)
                                                        : SentWhole(file, avatar)));
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayPartCut, ::testing::ValuesIn(PartCuts()),
                         [](const ::testing::TestParamInfo<PartCut>& info) {
                             const PartCut& c = info.param;
                             return test::CaseName(c.part->name) + "Shifted" + std::to_string(c.shift) +
                                    (c.paged ? "Paged" : "");
                         });

// Nineteen short lines come first, so the prompt's place tells how the long one was counted. If
// each of the reads it covers counted as a line, the prompt would come in the middle of it.
TEST_F(DisplayTest, ALineLongerThanAReadIsOneLineAndCountsOnce) {
    std::string file;
    for (int line = 1; line <= 19; ++line) file += "line " + std::to_string(line) + CrLf;
    file += std::string(DisplayReadPart * 2 + 5, 'x') + CrLf + "after";
    M.files["LONG.TXT"] = file;
    StartCaller();
    test::PushKeys("y", M.clock + 50);  // after the display's own key checks
    Returns([] { ShowFilePaged("LONG.TXT", 1); });
    // The long line is the twentieth: the More prompt comes after it.
    const size_t prompt = M.lineOut.find(texts[TextMore]);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(M.lineOut.substr(0, prompt), Header(TextPauseOnly) + LinesWhole(file.substr(0, file.find("after")), false));
    EXPECT_TRUE(M.lineOut.ends_with("after" + CrLf));
}

// The stop key is looked for after every piece: pressed mid-file, in the
// second read, it stops the display at the piece where it was seen. The
// test machine lets a tick pass every eight key polls that find nothing.
TEST_F(DisplayTest, StopKeyMidFileStopsAtThePieceItWasSeenAfter) {
    std::string file;
    while (file.size() < 3 * DisplayReadPart) file += "a line of the file\n";
    M.files["BIG.TXT"] = file;
    StartCaller();
    const int64_t ticks = 800;  // 6,400 pieces: in the second read
    // One key poll follows each piece. The key falls due after 8 * 800 polls, less those already
    // counted towards the next tick, and the poll after that sees it. With no polls counted yet
    // that is 6,401 pieces, or 76,812 bytes.
    const int64_t pieces = 8 * ticks - M.missedPolls + 1;
    test::PushKeys("s", M.clock + ticks);
    Returns([] { ShowFile("BIG.TXT", 0); });
    // Pieces are cut from the converted text, so the 12 bytes are counted after each LF has become
    // CR LF.
    EXPECT_EQ(M.lineOut, Header(TextStopOrPause) + SentWhole(file, false).substr(0, 12 * static_cast<size_t>(pieces)));
}

// The raw send's lines end at CR, LF or CR LF; the whole file as one read
// says what each cut between two reads must give.
struct RawCase {
    const char* name;
    std::string file;
};

// The first run is one byte short of a read, so the line end falls on the boundary. In the second
// case a whole read of y separates the CR from the LF: the LF ends the y line and must not be
// taken as that CR's other half. The last case fills one read exactly and must give one CR LF,
// with no empty line after it.
const RawCase RawCases[] = {
    {"CR LF", std::string(DisplayReadPart - 1, 'x') + "\r\nb\n\rc"},
    {"CR, then LF", std::string(DisplayReadPart - 1, 'x') + "\r" + std::string(DisplayReadPart, 'y') + "\n"},
    {"LF", std::string(DisplayReadPart - 1, 'x') + "\n\nb"},
    {"a line longer than a read, no end", "a\n" + std::string(DisplayReadPart + 7, 'z')},
    {"a read of its own, no end", std::string(DisplayReadPart, 'w')},
};

class DisplayRawCut : public DisplayTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(DisplayRawCut, RawSendIsTheSameWhereverAReadEnds) {
    const RawCase& c = GetParam();
    M.files["RAW.TXT"] = c.file;
    StartCaller();
    Returns([] { SendFileRaw("RAW.TXT"); });
    std::string expected;
    size_t pos = 0;
    while (pos < c.file.size()) {
        // Without a further line end find_first_of gives npos, which min turns into the file's
        // size; the last line then still gets its CR LF and the loop ends.
        size_t end = std::min(c.file.find_first_of("\r\n", pos), c.file.size());
        expected += c.file.substr(pos, end - pos) + CrLf;
        pos = end;
        // Taking a CR and then an LF treats CR LF as one end, while LF CR counts as two.
        if (pos < c.file.size() && c.file[pos] == '\r') ++pos;
        if (pos < c.file.size() && c.file[pos] == '\n') ++pos;
    }
    EXPECT_EQ(M.lineOut, expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayRawCut, ::testing::ValuesIn(RawCases), test::ByName());

struct SauceCase {
    const char* name;
    size_t before;  // file bytes before the record
    bool ctrlZ;
};

// Seven bytes and 121 more make the 128 of a SAUCE record. The filler is form feeds, so any part
// of the record that got out would show in the bytes sent.
const std::string SauceRecord = "SAUCE00" + std::string(121, '\f');

// In the second case 60 bytes of the record lie in the first read and 68 in the next, so it cannot
// be recognised from one read alone.
constexpr SauceCase SauceCases[] = {
    {"small", 30, false},
    {"across a read's end", DisplayReadPart - 60, false},
    {"just after a read", DisplayReadPart, false},
    {"after a Ctrl-Z", 30, true},
};

class DisplaySauce : public DisplayTest, public ::testing::WithParamInterface<std::tuple<SauceCase, bool>> {};

TEST_P(DisplaySauce, ASauceRecordEndsTheFileWithOrWithoutCtrlZ) {
    const auto& [c, paged] = GetParam();
    // The line feed is counted in before, so the record starts at exactly that offset, or one byte
    // later when a Ctrl-Z stands between.
    const std::string text = std::string(c.before - 1, 'x') + "\n";
    M.files["ART.ANS"] = text + (c.ctrlZ ? "\x1a" : "") + SauceRecord;
    StartCaller();
    Returns([&] { paged ? ShowFilePaged("ART.ANS", 1) : ShowFile("ART.ANS", 1); });
    EXPECT_EQ(M.lineOut, Header(TextPauseOnly) + (paged ? LinesWhole(text, false) : SentWhole(text, false)));
}

INSTANTIATE_TEST_SUITE_P(Display, DisplaySauce, ::testing::Combine(::testing::ValuesIn(SauceCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<DisplaySauce::ParamType>& info) {
                             return test::CaseName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Paged" : "");
                         });

// Not at 128 bytes from the end: no record, all of it is shown.
TEST_F(DisplayTest, ASauceRecordElsewhereIsShown) {
    M.files["ART.ANS"] = "x" + SauceRecord + "y";
    StartCaller();
    Returns([] { ShowFile("ART.ANS", 1); });
    EXPECT_EQ(M.lineOut, Header(TextPauseOnly) + "x" + SauceRecord + "y");
}

struct ClearCase {
    const char* graphics;
    std::string sent;     // for the header's form feed
    uint8_t blankColour;  // what the local screen's clear left
};

const ClearCase ClearCases[] = {
    {"0", "\f", 0x03},
    {"1", "\x1b[0m\x1b[2J\x1b[H", 0x07},
    {"2", "\f", 0x03},
};

class DisplayClear : public DisplayTest, public ::testing::WithParamInterface<ClearCase> {};

// A blue background is in force before the header. The cell at row 10, column 40 is written by
// neither the header nor the file, so its colour is what the clear left there, and the blue must
// be gone.
TEST_P(DisplayClear, HeadersFormFeedIsTheCallersClearOnBothScreens) {
    const ClearCase& c = GetParam();
    M.files["ART.ANS"] = "art";
    StartCaller(c.graphics);
    test::PushKeys("x", M.clock);  // the screen had text
    DoorPrint("old text\r\n\x1b[44m");
    M.lineOut.clear();
    Returns([] { ShowFile("ART.ANS", 1); });
    EXPECT_EQ(M.lineOut, c.sent + "Press P to Pause" + CrLf + CrLf + "art");
    EXPECT_EQ(test::Trimmed(1), "Press P to Pause");
    EXPECT_EQ(test::AttrAt(10, 40), c.blankColour);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayClear, ::testing::ValuesIn(ClearCases),
                         [](const ::testing::TestParamInfo<ClearCase>& info) {
                             return ModeName(info.param.graphics);
                         });

struct MissingCase {
    const char* name;
    std::function<void()> show;
    const char* reported;  // the name the report gives
};

const MissingCase MissingCases[] = {
    {"file", [] { ShowFile("NONE.TXT", 0); }, "NONE.TXT"},
    {"paged file", [] { ShowFilePaged("NONE.TXT", 0); }, "NONE.TXT"},
    {"raw send", [] { SendFileRaw("NONE.TXT"); }, "NONE.TXT"},
    {"pattern", [] { ShowFile("NO*.TXT", 0); }, "NO*.TXT"},  // a pattern names no file to open
};

class DisplayMissing : public DisplayTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(DisplayMissing, MissingFileGivesTheNoticeAndTheWaitEverywhere) {
    const MissingCase& c = GetParam();
    M.files["NOTE.TXT"] = "a note";
    StartCaller();
    int64_t start = M.clock;
    Returns(c.show);
    EXPECT_EQ(M.lineOut, NotFound());
    EXPECT_GE(M.clock - start, 72);
    ASSERT_EQ(M.reports.size(), 1u);
    EXPECT_NE(M.reports[0].find(c.reported), std::string::npos) << M.reports[0];
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayMissing, ::testing::ValuesIn(MissingCases), test::ByName());

// ---- The engine's modes --------------------------------------------------------

TEST_F(DisplayTest, EngineTakesOutOfRangeModesAsTextOrFile) {
    M.files["NOTE.TXT"] = "a note";
    StartCaller();
    std::string hotKeys;
    int16_t mode = 0;
    Returns([&] { ShowCore("NOTE.TXT", mode, hotKeys); });
    EXPECT_EQ(M.lineOut, "NOTE.TXT");
    mode = 12;
    M.lineOut.clear();
    Returns([&] { ShowCore("NOTE.TXT", mode, hotKeys); });
    EXPECT_EQ(M.lineOut, "a note");
    for (int16_t paged : {ShowPagedStop, ShowPagedPause}) {
        mode = paged;
        Returns([&] { ShowCore("NOTE.TXT", mode, hotKeys); });
        // ShowCore changes the caller's variable: the paged modes 8 and 9 come back as 6 and 7.
        // Code that calls it again must set the mode afresh.
        EXPECT_EQ(mode, paged - 2);
    }
}

// Port "0" has no line, so nothing may be sent, yet the local page gets the header on row 1 and
// the file from row 3.
TEST_F(DisplayTest, LocalModeShowsOnTheScreenOnly) {
    M.files["ART.ASC"] = Art;
    Use("0", "0");
    Start();
    Returns([] { ShowFile("ART.ASC", 1); });
    EXPECT_EQ(M.lineOut, "");
    EXPECT_EQ(test::Trimmed(1), "Press P to Pause");
    EXPECT_EQ(test::Trimmed(3), "Line one is here");
}

}  // namespace
