// The shared text helpers and the door's setters.
#include "door/door.h"
#include "tests/door_fixture.h"

#include <gtest/gtest.h>

using namespace morvan;

namespace {

// A letter is a capital at the start and after a blank, a dot, a hyphen or an apostrophe, and
// small elsewhere. Digits and underscores do not start a word: "1st" keeps its small s and
// "ANNE_MARIE" has one capital.
TEST(ProperName, WordsStartWithCapitals) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"JOHN O'BRIEN-SMITH JR.", "John O'Brien-Smith Jr."},
        {"MCDONALD", "Mcdonald"},
        {"", ""},
        {"a.b", "A.B"},
        {"x-", "X-"},
        {"jOHN sMITH", "John Smith"},
        {"  john", "  John"},
        {"1st place", "1st Place"},
        {"a''b", "A''B"},
        {"ANNE_MARIE", "Anne_marie"},
        {"\x8E" "RIK", "\x8E" "rik"},  // only A to Z change
    };
    for (const auto& c : cases) EXPECT_EQ(ProperName(c.in), c.out) << c.in;
}

// The smallest value has no positive twin in 32 bits, so code that negates first and then writes
// digits would overflow on it.
TEST(NumText, DecimalWithoutBlanks) {
    const struct {
        int32_t n;
        const char* text;
    } cases[] = {
        {0, "0"}, {-5, "-5"}, {-32768, "-32768"}, {32767, "32767"},
        {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumText(c.n), c.text);
}

// The limit is kept in seconds in 16 bits. 546 * 60 = 32760 still fits; 547 * 60 = 32820 does not
// and becomes 32767. Zero and negative minutes become 60 seconds.
TEST(Setters, InactivityMinutesSaturateAndNeverGoUnderAMinute) {
    const struct {
        int16_t minutes;
        int16_t seconds;
    } cases[] = {
        {0, 60},     {-3, 60},      {1, 60},       {2, 120},     {546, 32760},
        {547, 32767}, {600, 32767}, {32767, 32767}, {-32768, 60},
    };
    for (const auto& c : cases) {
        ResetDoorAndMachine();
        SetInactivityMinutes(c.minutes);
        EXPECT_EQ(State.InactivityLimit, c.seconds) << c.minutes;
    }
}

TEST(Setters, SwitchesLandInTheirSettings) {
    ResetDoorAndMachine();
    // Three different values, so that a setter writing to another's slot would show.
    SetCarrierWatch(3);
    SetExitKeys(4);
    SetTimeKeys(5);
    EXPECT_EQ(Settings[SettingCarrierWatch], 3);
    EXPECT_EQ(Settings[SettingExitKeys], 4);
    EXPECT_EQ(Settings[SettingTimeKeys], 5);
    SetDisplayKeys(0);
    EXPECT_EQ(State.DisplayKeys, 0);
    SetGraphicsLevel(2);
    EXPECT_EQ(GetGraphicsLevel(), 2);
}

// Texts go from 1 to 37 and settings from 1 to 20. Slot 0 exists in both tables but is not for
// callers, so writes to it are dropped like those past the end.
TEST(Setters, TextAndSettingIndexesOutsideTheTablesAreIgnored) {
    ResetDoorAndMachine();
    SetDoorText(1, "first");
    SetDoorText(37, "last");
    SetDoorText(0, "none");
    SetDoorText(38, "none");
    SetDoorSetting(20, 9);
    SetDoorSetting(0, 9);
    SetDoorSetting(21, 9);
    SetDoorSetting(-1, 9);
    EXPECT_EQ(Texts[TextChatOpen], "first");
    EXPECT_EQ(Texts[TextMinutesUnit], "last");
    EXPECT_EQ(Texts[0], "");
    EXPECT_EQ(Settings[SettingReleaseSlices], 9);
    EXPECT_EQ(Settings[0], 0);
}

TEST(Setters, AlertBellAndDtr) {
    ResetDoorAndMachine();
    // Any value but 0 switches the bell on; the state holds the text to send, not a flag.
    for (int16_t on : {int16_t{5}, int16_t{1}}) {
        SetAlertBell(on);
        EXPECT_EQ(State.AlertBell, "\a");
    }
    SetAlertBell(0);
    EXPECT_EQ(State.AlertBell, "");
    SetDtr(0);
    // Any value but 0 reaches the line as 1, and each call is passed on in order.
    SetDtr(7);
    ASSERT_EQ(test::M.dtr.size(), 2u);
    EXPECT_EQ(test::M.dtr[0].on, 0);
    EXPECT_EQ(test::M.dtr[1].on, 1);
}

}  // namespace
