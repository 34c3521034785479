// The status line, cell for cell: the redraw, the time field and notices.
#include "tests/case_name.h"
#include "tests/door/door_values.h"

#include <algorithm>
#include <string>
#include <utility>

using namespace morvan;

namespace {

using doortest::DoorTest;
using test::M;

// Draws the bottom rows through Start, StatusTime, StatusWrite and StatusTimeMark, then compares
// them with the expected 80 columns. Row 24 normally holds the title and row 25 the name, line
// text and time field, all in attribute 27. Texts and settings are changed before Start where the
// first redraw must see them. The time field test alters the live Settings afterwards instead,
// since StatusTime reads them at each call.
class StatusTest : public DoorTest {
protected:
    // Row 25 as the redraw leaves it: name, line text and time field.
    static std::string BottomRow(const std::string& line, const std::string& time) {
        // String positions are one less than screen columns: the name starts in column 2, the line
        // text in 42 and the time in 72. The time must be at least nine characters long, or the
        // row comes out shorter than 80.
        std::string row(80, ' ');
        row.replace(1, 10, "John Smith");
        row.replace(41, line.size(), line);
        row.replace(71, 9, time.substr(0, 9));
        return row;
    }
};

TEST_F(StatusTest, LocalModeRows) {
    Start();
    EXPECT_EQ(test::RowText(24), doortest::Title());
    EXPECT_EQ(test::RowText(25), BottomRow("Local Mode", " 180 min."));
    EXPECT_TRUE(RowInColour(24, 27));
    EXPECT_TRUE(RowInColour(25, 27));
}

class StatusLineRows : public StatusTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(StatusLineRows, LineRowsShowTheLineTextAndFossilMark) {
    const uint16_t fossil = GetParam();
    Use("1", "2");
    M.fossilAnswer = fossil;
    Start();
    std::string line = fossil ? "9600 BAUD,N,8,1 (Fossil)" : "9600 BAUD,N,8,1";
    EXPECT_EQ(test::RowText(24), doortest::Title());
    EXPECT_EQ(test::RowText(25), BottomRow(line, " 180 min."));
    EXPECT_TRUE(RowInColour(24, 27));
    EXPECT_TRUE(RowInColour(25, 27));
}

INSTANTIATE_TEST_SUITE_P(Status, StatusLineRows, ::testing::Values(uint16_t{0}, uint16_t{0x1954}),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                             return std::string(info.param ? "Fossil" : "Uart");
                         });

// Later writes cover earlier ones: the line text cuts a long name and the
// time field a long line text; no text runs past column 80 into the next row.
TEST_F(StatusTest, OverlongFieldsAreCoveredAndCut) {
    texts[TextCallerName] = std::string(45, 'N');
    texts[TextLocalMode] = std::string(45, 'L');
    texts[TextTitle] = doortest::Title() + "OVERFLOW";
    Start();
    // The name would reach column 46, but the line text starts at 42 and leaves 40 N's. The line
    // text would reach column 86, but the time field starts at 72 and leaves 30 L's. A title that
    // wrapped would show its OVERFLOW at the start of this row.
    std::string row = " " + std::string(40, 'N') + std::string(30, 'L') + " 180 min.";
    EXPECT_EQ(test::RowText(24), doortest::Title());
    EXPECT_EQ(test::RowText(25), row);
}

TEST_F(StatusTest, EmptyNameLeavesItsColumnsBlank) {
    texts[TextCallerName] = "";
    Start();
    EXPECT_EQ(Cells(25, 1, 41), std::string(41, ' '));
}

struct TimeCase {
    int16_t showMinutes;  // setting 9
    int32_t secondsLeft;
    const char* field;  // columns 72 to 80 over a row of '#'
};

// The minutes are the seconds divided by 60, cut toward zero, plus one: 299 gives 4 + 1 = 5, and
// -121 gives -2 + 1 = -1. A positive number keeps a blank in its sign place. Short texts are not
// padded, so a one-digit time leaves the '#' in column 80, while " 100 min." fills all nine
// columns.
constexpr TimeCase TimeCases[] = {
    {1, 44 * 60, " 45 min. "},
    {1, 4 * 60 + 59, " 5 min. #"},
    {1, 1, " 1 min. #"},
    {1, 99 * 60, " 100 min."},
    {1, -121, "-1 min. #"},
    {0, 300, " Paused  "},
};

TEST_F(StatusTest, TimeFieldFormats) {
    Start();
    for (const TimeCase& c : TimeCases) {
        SCOPED_TRACE(c.field);
        Settings[SettingShowMinutes] = c.showMinutes;
        MarkTimeField();
        StatusTime(c.secondsLeft);
        EXPECT_EQ(Cells(25, 72, 9), c.field);
        EXPECT_EQ(test::AttrAt(25, 72), 27);
    }
}

// Up to 999 minutes the field starts at column 72; a wider figure moves
// left far enough to end at column 80 (WWIV's 15180 "minutes" were cut to
// " 15180 mi").
TEST_F(StatusTest, WideFiguresEndAtTheEdge) {
    Start();
    const std::pair<int32_t, const char*> cases[] = {
        {99 * 60, "## 100 min."}, {999 * 60, "# 1000 min."}, {15179 * 60, " 15180 min."}};
    for (const auto& [secondsLeft, field] : cases) {
        SCOPED_TRACE(field);
        ScreenWrite("###########", 25, 70, 27);
        StatusTime(secondsLeft);
        EXPECT_EQ(Cells(25, 70, 11), field);
    }
}

// The field is written only when the page does not hold it already: a
// pass with the same minutes brings it back over whatever covered it.
TEST_F(StatusTest, SameTimeFieldComesBackOverWhatCoveredIt) {
    Start();
    StatusTime(300);
    const std::string field = Cells(25, 72, 8);  // " 6 min. "
    ScreenWrite("########", 25, 72, 7);
    StatusTime(300);
    EXPECT_EQ(Cells(25, 72, 8), field);
    EXPECT_EQ(test::AttrAt(25, 79), 27);
    Settings[SettingStatusColor] = 0x1F;
    StatusTime(300);
    EXPECT_EQ(test::AttrAt(25, 72), 0x1F);
    StatusWrite(std::string(80, '='));
    StatusTime(300);
    EXPECT_EQ(Cells(25, 72, 8), field);
}

struct NoticeCase {
    size_t length;
    int column;
};

// The column is (80 - length) / 2 rounded down, but at least 1: 31 gives 24, and 79 would give 0
// and is raised to 1. A length of 95 is cut to the 80 columns of the row. The 21 after the 31 also
// shows that the longer notice before it was wiped.
constexpr NoticeCase NoticeCases[] = {
    {14, 33},  // " Hanging Up..."
    {31, 24},  // "No Carrier, Communication Lost."
    {21, 29},  // "  Returning to BBS..."
    {78, 1},
    {79, 1},
    {80, 1},
    {95, 1},
};

TEST_F(StatusTest, NoticeIsCentredOnAFreshBottomRow) {
    Start();
    ScreenWrite("title", 24, 1, 7);
    for (const NoticeCase& c : NoticeCases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // Running letters rather than one repeated character, so that a shift by a column shows.
        for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        StatusWrite(text);
        std::string row(80, ' ');
        row.replace(static_cast<size_t>(c.column - 1), std::min<size_t>(c.length, 80), text.substr(0, 80));
        EXPECT_EQ(test::RowText(25), row);
        EXPECT_TRUE(RowInColour(25, 27));
    }
    EXPECT_EQ(Cells(24, 1, 5), "title");
}

TEST_F(StatusTest, SwitchedOffDrawsNothingButNotices) {
    settings[SettingStatusLine] = 0;
    Start();
    EXPECT_EQ(test::RowText(24), std::string(80, ' '));
    EXPECT_EQ(test::RowText(25), std::string(80, ' '));
    // Neither a pass in mode 1 nor a clear may draw while the line is off; StatusWrite ignores the
    // setting.
    DoorMonitor(1);
    StatusClear();
    EXPECT_EQ(test::RowText(25), std::string(80, ' '));
    StatusWrite(texts[TextHangingUp]);
    EXPECT_EQ(Cells(25, 33, 14), " Hanging Up...");
}

struct SettingsCase {
    const char* name;
    int16_t showMinutes;  // setting 9
    int16_t statusLine;   // setting 17
    int16_t lineColumn;   // setting 18
    int column;           // where "Local Mode" stands, 0 for nowhere
    const char* field;    // the time field, columns 72 to 80
};

constexpr SettingsCase SettingsCases[] = {
    {"as this program has them", 1, 1, 42, 42, " 180 min."},
    {"minutes only at 1", 2, 1, 42, 42, " Paused  "},
    {"minutes off", 0, 1, 42, 42, " Paused  "},
    {"any non-zero status line is shown", 1, 2, 42, 42, " 180 min."},
    {"status line off", 1, 0, 42, 0, "         "},
    {"line text elsewhere", 1, 1, 12, 12, " 180 min."},
};

// The redraw, and the regular passes after it, read these each time.
class StatusSettings : public StatusTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(StatusSettings, StatusSettingsAsTheRedrawAndThePassReadThem) {
    const SettingsCase& c = GetParam();
    settings[SettingShowMinutes] = c.showMinutes;
    settings[SettingStatusLine] = c.statusLine;
    settings[SettingLineTextColumn] = c.lineColumn;
    Start();
    DoorPrint("x");
    EXPECT_EQ(Cells(25, 72, 9), c.field);
    std::string row = test::RowText(25);
    EXPECT_EQ(row.find("Local Mode"), c.column ? static_cast<size_t>(c.column - 1) : std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Status, StatusSettings, ::testing::ValuesIn(SettingsCases), test::ByName());

// With the text window reaching row 24, that row belongs to the door's text. The "Exceeded" mark
// then moves down to row 25, over the time field, instead of its usual place in row 24.
TEST_F(StatusTest, WindowBottom24HasNoTitleRow) {
    settings[SettingTextBottom] = 24;
    Start();
    EXPECT_EQ(test::RowText(24), std::string(80, ' '));
    EXPECT_EQ(test::RowText(25), BottomRow("Local Mode", " 180 min."));
    StatusTimeMark();
    EXPECT_EQ(Cells(25, 70, 10), "Exceeded  ");
}

TEST_F(StatusTest, TimeMarkStopsAtTheScreenEdge) {
    texts[TextExceeded] = "Exceeded  and more";
    Start();
    StatusTimeMark();
    // Columns 70 to 80 hold 11 characters, so the text is cut after the "a". The unchanged row 25
    // shows that the rest did not wrap.
    EXPECT_EQ(Cells(24, 70, 11), "Exceeded  a");
    EXPECT_EQ(test::RowText(25), BottomRow("Local Mode", " 180 min."));
}

}  // namespace
