// Input fields: the key reads, the masked and line fields, the choice bar,
// the text entry and the text helpers.
#include "door/extras/boxes.h"
#include "door/extras/fields.h"
#include "door/extras/rip.h"
#include "tests/case_name.h"
#include "tests/extras/caller_fixture.h"

#include <string>
#include <tuple>

using namespace morvan;

namespace {

using extrastest::CallerTest;
using test::M;
using test::PageRow;
using test::RowForm;

// As a std::string it joins literals with +, and it keeps the hex escape apart from the text after
// it. It has to stay above the case tables: they are built from it when the program starts, in
// order of definition.
const std::string Esc = "\x1b";

class FieldsTest : public CallerTest {
protected:
    // Bytes from the caller that arrive well after what was pushed before:
    // an ESC before them stands alone.
    static void LaterFromCaller(const std::string& bytes) { test::PushLine(bytes, M.clock + 50); }
};

// A row fills one of the two sources, the caller's line or the local keyboard, and leaves the
// other empty. An empty key means that nothing usable was read.
struct CursorKeyCase {
    const char* name;
    std::string line;      // from the caller
    int16_t localScan;     // an extended local key, 0 for none
    std::string key;
};

const CursorKeyCase CursorKeyCases[] = {
    {"up", Esc + "[A", 0, std::string(KeyUp)},
    {"down", Esc + "[B", 0, std::string(KeyDown)},
    {"right", Esc + "[C", 0, std::string(KeyRight)},
    {"left", Esc + "[D", 0, std::string(KeyLeft)},
    {"home", Esc + "[H", 0, std::string(KeyHome)},
    {"end", Esc + "[K", 0, std::string(KeyEnd)},
    {"lone ESC", Esc, 0, ""},
    {"unknown letter", Esc + "[Z", 0, ""},
    {"no bracket", Esc + "x", 0, ""},
    // A terminal's other keys are taken whole, so none of their bytes is typed.
    {"VT Delete", Esc + "[3~", 0, ""},
    {"PuTTY F1", Esc + "[11~", 0, ""},
    {"xterm F1", Esc + "OP", 0, ""},
    {"xterm Ctrl-Up", Esc + "[1;5A", 0, ""},
    {"ordinary byte", "q", 0, "q"},
    {"local Delete", "", 83, std::string(KeyDelete)},
    {"local Up", "", 72, std::string(KeyUp)},
    {"local F1", "", 59, ""},
};

class CursorKey : public FieldsTest, public ::testing::WithParamInterface<CursorKeyCase> {};

// An empty result alone would not tell a sequence that was swallowed from one left in the queue,
// so both input queues are checked as well. Leftover bytes of "[3~", for example, would later be
// typed into a field.
TEST_P(CursorKey, CursorKeyTranslatesTheCallersSequences) {
    const CursorKeyCase& c = GetParam();
    StartCaller("1");
    test::PushLine(c.line);
    if (c.localScan != 0) test::PushExtended(static_cast<uint8_t>(c.localScan));
    EXPECT_EQ(DoorCursorKey(), c.key);
    EXPECT_TRUE(M.lineIn.empty()) << "the sequence's keys are taken";
    EXPECT_TRUE(M.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, CursorKey, ::testing::ValuesIn(CursorKeyCases), test::ByName());

// Each lead is the start of a longer sequence, so the reader has reason to expect more bytes after
// it.
struct LeadCase {
    const char* name;
    std::string lead;
};

class CursorKeyLead : public FieldsTest, public ::testing::WithParamInterface<LeadCase> {};

// A caller's Alt-O is ESC "O" alone: the key typed after it is kept.
TEST_P(CursorKeyLead, CursorKeyKeepsAKeyTypedLaterThanASequence) {
    StartCaller("1");
    test::PushLine(GetParam().lead);
    // The "x" is due 50 ticks after the lead. A reader that held out for the rest of the sequence
    // would take it, and the queue would then hold 0 bytes instead of 1.
    LaterFromCaller("x");
    EXPECT_EQ(DoorCursorKey(), "");
    EXPECT_EQ(M.lineIn.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Fields, CursorKeyLead,
                         ::testing::Values(LeadCase{"ESC O", Esc + "O"},
                                           LeadCase{"ESC bracket 1", Esc + "[1"}),
                         test::ByName());

// Unlike DoorGetKey, this read doesn't wait: with both queues empty it comes straight back with an
// empty string.
TEST_F(FieldsTest, CursorKeyWithNothingWaitingIsEmpty) {
    StartCaller("1");
    EXPECT_EQ(DoorCursorKey(), "");
}

TEST_F(FieldsTest, GetKeyWaitsForTheKey) {
    StartCaller("1");
    // The key is due 100 ticks from now, so the call can return it only by letting the test clock
    // run on until then.
    test::PushLine("z", M.clock + 100);
    EXPECT_EQ(DoorGetKey(), "z");
    EXPECT_GE(M.clock, 100);
}

// A plain function pointer takes only lambdas without captures, so each wait makes its own result
// variables inside its body.
struct Waiting {
    const char* name;
    void (*wait)();
};

// None of these is given any input, so only a limit can end them.
constexpr Waiting Waits[] = {
    {"masked input", [] { std::string r; DoorMaskedInput("99", r); }},
    {"line input", [] { std::string r; int16_t m = 5; DoorLineInput("", r, 7, 0, m); }},
    {"bar choice", [] { int16_t c; DoorBarChoice("a;b", 1, c); }},
    {"text entry", [] { DoorTextTable t; DoorTextEntry(t, 2, 1, 10, 0); }},
    {"get key", [] { DoorGetKey(); }},
    {"light bar", [] {
         // Item tables count from 1. Slot 0 is a filler, and the item count of 2 leaves it out.
         DoorTextTable items{"", "a", "b"};
         int16_t c;
         LightBarMenu("", items, 2, c, 7, 14, 1, 5, 1, 0);
     }},
    {"RIP detection", [] { DetectRip(); }},
};

struct Limit {
    const char* name;
    const char* minutesLeft;
    const char* notice;
};

// With 180 minutes left the idle limit is reached first; with 1 minute left the time limit is.
constexpr Limit Limits[] = {
    {"inactivity", "180", "User inactivity timeout, Hanging Up"},
    {"time limit", "1", "Time Limit Exceeded"},
};

// Each limit is paired with each wait, 2 x 7 = 14 tests, so a new row in either table is covered
// without further code.
class EveryWait : public FieldsTest,
                  public ::testing::WithParamInterface<std::tuple<Limit, Waiting>> {};

// Every routine that waits for the caller does so through the key wait, so
// the call still ends when the caller goes idle or runs out of time.
TEST_P(EveryWait, EveryWaitEndsTheCallAtTheInactivityAndTimeLimits) {
    const auto& [limit, waiting] = GetParam();
    texts[TextMinutesLeft] = limit.minutesLeft;
    StartCaller("1");
    EXPECT_EQ(test::Run(waiting.wait), 0);
    // The result of Run is the same for both limits; the notice shows which of them ended the
    // call.
    EXPECT_NE(Sent().find(limit.notice), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fields, EveryWait,
                         ::testing::Combine(::testing::ValuesIn(Limits), ::testing::ValuesIn(Waits)),
                         [](const ::testing::TestParamInfo<EveryWait::ParamType>& info) {
                             // gtest needs a unique name for each pair, so the names of both
                             // halves go into it.
                             return test::CaseName(std::get<0>(info.param).name) + "In" +
                                    test::CaseName(std::get<1>(info.param).name);
                         });

TEST_F(FieldsTest, MaskedPhoneNumberStepsOverTheFixedCharacters) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // Enter and a letter are refused early; BS at the second group rubs out
    // the first group's last digit; a digit past the end does nothing.
    test::PushLine("12\ra3\b3" "4567890" "5\r");
    std::string result;
    DoorMaskedInput("(999) 999-9999", result);
    EXPECT_EQ(result, "(123) 456-7890");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "(123) 456-7890");
    // The mask is 14 characters wide and starts in column 1, so a full field leaves the cursor in
    // column 15, one past its end.
    EXPECT_EQ(Local.CursorCol, 15);
    EXPECT_TRUE(M.lineIn.empty());
    // The blank template goes out first, then the cursor goes back over its 14 columns. After the
    // "3" the field sends ") " itself. BS then moves left twice over those two characters and rubs
    // out the "3" with "\b \b". The refused Enter, the "a" and the extra "5" send nothing.
    EXPECT_EQ(Sent(), "(   )    -    " + Esc + "[14D" "(12" "3) " + Esc + "[1D" + Esc + "[1D\b \b" +
                          "3) 456-7890");
}

// A digit rubbed out is gone: Enter waits for the position to be filled.
TEST_F(FieldsTest, MaskedFieldForgetsARubbedOutDigit) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // If the rubbed-out 2 still counted, the first Enter would end the field with "12" and leave
    // "3" and Enter in the queue. Instead that Enter is refused, 3 fills the gap and the second
    // Enter ends it.
    test::PushLine("12\b\r3\r");
    std::string result;
    DoorMaskedInput("99", result);
    EXPECT_EQ(result, "13");
    EXPECT_TRUE(M.lineIn.empty());
}

TEST_F(FieldsTest, MaskedFieldTakesTheCallersCursorKeys) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // Home, retype the first digit; End, retype the last; Left back onto
    // it, where Right does nothing.
    test::PushLine("1234567890" + Esc + "[H9" + Esc + "[K1" + Esc + "[D" + Esc + "[C\r");
    std::string result;
    DoorMaskedInput("(999) 999-9999", result);
    EXPECT_EQ(result, "(923) 456-7891");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "(923) 456-7891");
    // Typing the last digit puts the cursor in column 15 and Left brings it back to 14. Right has
    // no further digit to go to, so it stays there.
    EXPECT_EQ(Local.CursorCol, 14);
}

TEST_F(FieldsTest, MaskedFieldXPositionTakesAnyPrintableCharacter) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // A blank and a letter at a "9" are refused; Enter waits for the "x"s.
    test::PushLine(" Q\rb-x\r7\r");
    std::string result;
    // Traced: the blank is refused, Q is taken, Enter is refused, b is taken and ":" is stepped
    // over. Then "-" fills the third "x", the letter x and Enter are refused at the "9", and 7 and
    // Enter finish the field.
    DoorMaskedInput("xx:x9", result);
    EXPECT_EQ(result, "Qb:-7");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "Qb:-7");
}

// A template filled in place: the mask is read while the result is built.
TEST_F(FieldsTest, MaskedFieldFillsItsOwnMaskInPlace) {
    StartCaller("1");
    PlaceCursor(5, 1);
    test::PushLine("1234567890\r");
    std::string phone = "(999) 999-9999";
    // Mask and result are the same string, so clearing or overwriting the result before the mask
    // has been read would lose the template.
    DoorMaskedInput(phone, phone);
    EXPECT_EQ(phone, "(123) 456-7890");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "(123) 456-7890");
}

// Positions count from 1, and both "9" and "x" are editable. A position past the end counts as
// editable, even in an empty mask, while position 0 does not. A search to the right for an
// editable position therefore stops just past the end.
TEST_F(FieldsTest, MaskEditable) {
    EXPECT_EQ(MaskEditable("(9x)", 1), 0);
    EXPECT_EQ(MaskEditable("(9x)", 2), 1);
    EXPECT_EQ(MaskEditable("(9x)", 3), 1);
    EXPECT_EQ(MaskEditable("(9x)", 4), 0);
    EXPECT_EQ(MaskEditable("(9x)", 5), 1);
    EXPECT_EQ(MaskEditable("", 1), 1);
    EXPECT_EQ(MaskEditable("9", 0), 0);
}

TEST_F(FieldsTest, LineFieldWithNegativeMaximumTakesCapitals) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // The minus sign asks for capitals and the 10 is the width. The call writes the plain width
    // back, so the same variable passed again would no longer ask for capitals.
    int16_t maximum = -10;
    std::string result;
    // The caller's cursor key neither clears the field nor types "[A".
    test::PushLine("abc" + Esc + "[A" "defghijk\b\b!?");
    LaterFromCaller("\r");
    DoorLineInput("Name: ", result, 15, 4, maximum);
    EXPECT_EQ(maximum, 10);
    // Ten characters fit, so A to J are kept and the k is dropped. Two BS take off J and I, and
    // "!?" fills the two places.
    EXPECT_EQ(result, "ABCDEFGH!?");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "Name: ABCDEFGH!?");
    // Foreground 15 on background 4 gives 0x4F. The prompt takes columns 1 to 6, so the ten cells
    // of the bar are columns 7 to 16, and both ends are checked.
    EXPECT_EQ(test::AttrAt(5, 7), 0x4F);
    EXPECT_EQ(test::AttrAt(5, 16), 0x4F);
    EXPECT_EQ(Local.Attribute, 7) << "the colour in force before comes back";
    EXPECT_EQ(Local.CursorRow, 6);
    // The bar is painted as ten coloured blanks, and the cursor then goes back ten columns so that
    // typing starts at its left end.
    std::string bar = "Name: " + Esc + "[1m" + Esc + "[37m" + Esc + "[41m" + std::string(10, ' ') + Esc + "[10D";
    EXPECT_EQ(Sent().substr(0, bar.size()), bar);
}

TEST_F(FieldsTest, LineFieldEscapeClearsTheBarOnBothSides) {
    StartCaller("1");
    PlaceCursor(5, 1);
    int16_t maximum = 8;
    std::string result;
    test::PushLine("abc" + Esc);
    // These must come later than the ESC. Arriving together with it, they could be read as part of
    // a sequence.
    LaterFromCaller("de\r");
    DoorLineInput("> ", result, 0, 7, maximum);
    EXPECT_EQ(result, "de");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "> de");
    // The prompt is two wide, so "abc" stood in columns 3 to 5. The new "de" covers only 3 and 4,
    // which leaves column 5 as a rubbed-out cell.
    EXPECT_EQ(test::AttrAt(5, 5), 0x70) << "the rubbed-out cells keep the bar's colour";
    EXPECT_NE(Sent().find("abc\b \b\b \b\b \bde"), std::string::npos);
}

// Most of today's terminals send DEL for their Backspace key, as the
// sysop's keyboard does; in a field it rubs out like BS.
TEST_F(FieldsTest, DelRubsOutAsBackspaceDoes) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // The literal is split because "c" is a hex digit and would otherwise be read as part of \x7f.
    // The same goes for the "34" below.
    test::PushLine("abx\x7f" "c\r");
    std::string line;
    int16_t maximum = 10;
    DoorLineInput("", line, 7, 0, maximum);
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "abc");

    test::PushLine("12\x7f" "34\r");
    std::string masked;
    DoorMaskedInput("9-99", masked);
    EXPECT_EQ(masked, "1-34");

    test::PushLine("abx\x7f" "c\r");
    DoorTextTable lines;
    DoorTextEntry(lines, 1, 1, 10, 0);
    EXPECT_EQ(lines[1], "abc");
}

// Chosen text is 0x1F between brackets of 0x1E, and other items are 0x17. The gaps between items
// keep the 0x07 that was in force before, as column 8 shows.
TEST_F(FieldsTest, BarOfThreeItems) {
    StartCaller("1");
    PlaceCursor(5, 1);
    // Right to Maybe, "6" wraps to Yes, "4" wraps back, Enter.
    test::PushLine(Esc + "[C" "64\r");
    int16_t choice = 0;
    DoorBarChoice("Yes;No;Maybe", 2, choice);
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "  Yes     No    [Maybe]");
    EXPECT_EQ(test::AttrAt(5, 3), 0x17);
    EXPECT_EQ(test::AttrAt(5, 8), 0x07);
    EXPECT_EQ(test::AttrAt(5, 17), 0x1E);
    EXPECT_EQ(test::AttrAt(5, 18), 0x1F);
    EXPECT_EQ(test::AttrAt(5, 23), 0x1E);
    EXPECT_EQ(Local.Attribute, 7) << "the colour in force before comes back";
}

TEST_F(FieldsTest, BarFirstDrawBracketsTheFirstChoice) {
    StartCaller("1");
    PlaceCursor(5, 1);
    test::PushLine("\r");
    int16_t choice = 0;
    DoorBarChoice("Yes;No;Maybe", 2, choice);
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(PageRow(5, RowForm::Trimmed), "  Yes    [No]    Maybe");
}

// Items are numbered from 1, both in the first choice passed in and in the choice that comes back.
struct BarCase {
    const char* name;
    const char* keys;
    int16_t first;
    int16_t choice;
};

const BarCase BarCases[] = {
    {"Enter", "\r", 1, 1},
    {"a blank moves right, Maybe wraps to Yes", " \r", 3, 1},
    {"Down", "\x1b[B\r", 1, 2},
    {"Up wraps", "\x1b[A\r", 1, 3},
    {"Left", "\x1b[D\r", 2, 1},
    {"End", "\x1b[K\r", 1, 3},
    {"keypad 1", "1\r", 1, 3},
    {"Home", "\x1b[H\r", 3, 1},
    {"keypad 7", "7\r", 3, 1},
    {"other keys and sequences do nothing", "xq\x1b[Z\r", 2, 2},
    // A first choice outside the items is brought in.
    {"first choice 0", "\r", 0, 1},
    {"first choice 9", "\r", 9, 3},
};

class BarKeys : public FieldsTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarKeys, BarKeys) {
    const BarCase& c = GetParam();
    StartCaller("1");
    test::PushLine(c.keys);
    // 0 is no item's number, so a call that failed to set the choice would be noticed.
    int16_t choice = 0;
    DoorBarChoice("Yes;No;Maybe", c.first, choice);
    EXPECT_EQ(choice, c.choice);
}

INSTANTIATE_TEST_SUITE_P(Fields, BarKeys, ::testing::ValuesIn(BarCases), test::ByName());

TEST_F(FieldsTest, BarWithoutItemsGivesNoChoice) {
    StartCaller("1");
    // Starting from 5 shows that the call itself writes the 0. No key is pushed, so it must also
    // return without waiting for one.
    int16_t choice = 5;
    DoorBarChoice("", 1, choice);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(Sent(), "");
}

// The lines need one entry for each of the count lines, since the test indexes them by line
// number. The rows may be fewer; only those given are compared.
struct EntryCase {
    const char* name;
    std::string keys;
    int16_t count, width, escFlag;
    std::vector<std::string> lines;  // 1..count
    std::vector<std::string> rows;   // from row 5 on, trimmed
};

// In the first row "hello worl" fills the width of 10. The "d" no longer fits, so "worl" moves to
// the next line and the word goes on there as "worlds". With no blank to break at, "abcde" stays
// and "f" opens the next line.
const EntryCase EntryCases[] = {
    {"the word being typed moves on", "hello worlds\rnext\r", 3, 10, 0,
     {"hello", "worlds", "next"}, {"    hello", "    worlds", "    next"}},
    {"no blank keeps the key once", "abcdefgh\r", 2, 5, 0,
     {"abcde", "fgh"}, {"    abcde", "    fgh"}},
    {"a blank at the edge ends the row", "abcd ef\r", 2, 4, 0,
     {"abcd", "ef"}, {"    abcd", "    ef"}},
    {"the last line ends at the width", "ab\rcdefg", 2, 3, 0,
     {"ab", "cde"}, {"    ab", "    cde"}},
    {"ESC ends the entry", "ab" + Esc, 3, 10, 0, {"ab", "", ""}, {"    ab"}},
    {"ESC is ignored with the flag", "ab" + Esc + "c\r\r", 2, 10, 1,
     {"abc", ""}, {"    abc"}},
    {"the caller's cursor keys do nothing", "ab" + Esc + "[A" + Esc + "[Dc\r\r", 2, 10, 0,
     {"abc", ""}, {"    abc"}},
    {"nor do a terminal's other keys", "ab" + Esc + "[3~" + Esc + "OPc\r\r", 2, 10, 0,
     {"abc", ""}, {"    abc"}},
    {"BS drops the last character", "abx\bc\r\r", 2, 10, 0, {"abc", ""}, {"    abc"}},
};

class TextEntry : public FieldsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(TextEntry, TextEntryWrapsAndEnds) {
    const EntryCase& c = GetParam();
    StartCaller("1");
    PlaceCursor(5, 1);
    // A lone ESC must stand apart from the keys after it.
    size_t esc = c.keys.find(Esc);
    // Only the first ESC is looked at. Keys in which it is followed by "[" are pushed in one go,
    // so that their sequences stay whole.
    bool lone = esc != std::string::npos && (esc + 1 == c.keys.size() || c.keys[esc + 1] != '[');
    test::PushLine(lone ? c.keys.substr(0, esc + 1) : c.keys);
    if (lone) LaterFromCaller(c.keys.substr(esc + 1));
    DoorTextTable lines;
    DoorTextEntry(lines, c.count, 5, c.width, c.escFlag);
    // The table has one slot more than the count because slot 0 is unused. A wrong size has to
    // stop the test here, before the loop below indexes the expected lines by it.
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.count) + 1);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i - 1]) << "line " << i;
    for (size_t i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(PageRow(static_cast<int>(5 + i), RowForm::Trimmed), c.rows[i]) << "row " << 5 + i;
}

INSTANTIATE_TEST_SUITE_P(Fields, TextEntry, ::testing::ValuesIn(EntryCases), test::ByName());

TEST_F(FieldsTest, TextEntryLeavesKeysAfterItsLastLine) {
    StartCaller("1");
    PlaceCursor(5, 1);
    test::PushLine("abcdef");
    DoorTextTable lines;
    DoorTextEntry(lines, 1, 1, 4, 0);
    EXPECT_EQ(lines[1], "abcd");
    // The entry ends as soon as "d" fills the last cell of its only line, without an Enter. "ef"
    // stays queued for whoever reads next.
    EXPECT_EQ(M.lineIn.size(), 2u);
}

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> parts;
};

// Empty text has no parts at all, while a lone separator has two empty ones, and a separator at
// the end adds an empty last part. An empty separator leaves the text whole. A longer one matches
// only as a whole, so the single "-" in "b-c" stays.
const SplitCase SplitCases[] = {
    {"a;b;c", ";", {"a", "b", "c"}},
    {"a;b;", ";", {"a", "b", ""}},
    {";", ";", {"", ""}},
    {"", ";", {}},
    {"abc", "", {"abc"}},
    {"", "", {}},
    {"a--b-c--", "--", {"a", "b-c", ""}},
    {"abc", ";", {"abc"}},
};

TEST_F(FieldsTest, SplitText) {
    for (const SplitCase& c : SplitCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at \"" + c.separator + "\"");
        // Five stale entries are more than any case should leave, the largest being three parts
        // and slot 0. Entries that were not cleared therefore show up in the size check.
        DoorTextTable parts{"stale", "stale", "stale", "stale", "stale"};
        int16_t count = -1;
        SplitText(c.text, parts, count, c.separator);
        ASSERT_EQ(count, static_cast<int16_t>(c.parts.size()));
        ASSERT_EQ(parts.size(), c.parts.size() + 1);
        for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(parts[i + 1], c.parts[i]);
    }
    // A part of the table split again into the same table (long enough to
    // live outside the table's own storage).
    const std::string a(20, 'a'), b(20, 'b'), c(20, 'c');
    DoorTextTable parts{"", "x;y", a + ";" + b + ";" + c};
    int16_t count = 0;
    // The text to split is an element of the table being filled, so it has to be read or copied
    // before the table is cleared.
    SplitText(parts[2], parts, count, ";");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(parts, (DoorTextTable{"", a, b, c}));
}

// The other tests start the caller with "1"; with "0" the moves still go out as ANSI sequences.
// The 12 shows that a count of two digits is sent as one move.
TEST_F(FieldsTest, CursorMovesAreAnsiInEveryMode) {
    StartCaller("0");
    CursorLeft(3);
    CursorRight(12);
    EXPECT_EQ(Sent(), Esc + "[3D" + Esc + "[12C");
}

}  // namespace
