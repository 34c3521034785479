// The status line: the sysop's rows below the door's text window, drawn
// straight into the text page and never sent to the caller.
#include "door/door.h"

#include "platform/machine.h"
#include "platform/video.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace morvan {

namespace {

constexpr int StatusRow = TextRows;
constexpr int LastCol = TextCols;
constexpr int NameCol = 2;
constexpr int TimeCol = 72;
constexpr int TimeMarkCol = 70;
const std::string BlankRow(LastCol, ' ');

int16_t StatusColour() { return Settings[SettingStatusColor]; }

// ScreenWrite runs on into the next row: every status text is cut at the
// screen's edge here, and what lies left of column 1 is dropped.
void StatusPut(std::string_view text, int row, int col) {
    if (row < 1 || row > StatusRow) return;
    if (col < 1) {
        size_t drop = static_cast<size_t>(1 - col);
        text = drop < text.size() ? text.substr(drop) : std::string_view{};
        col = 1;
    }
    if (col > LastCol) return;
    text = text.substr(0, static_cast<size_t>(LastCol - col + 1));
    ScreenWrite(text, static_cast<int16_t>(row), static_cast<int16_t>(col), StatusColour());
}

// The time field as last built: a display runs the monitor after every
// 12-byte piece, and the field changes once a minute. What it shows is
// fully decided by the key, so a stale entry can never show wrong. Its
// cells are the text as the page holds it in the status colour, as far as
// the screen shows it.
struct TimeField {
    int16_t show = -1;
    int32_t minutes = 0;
    int16_t colour = -1;
    std::string unit;
    std::string text;
    int col = TimeCol;
    std::string cells;
};
TimeField Shown;

// A shorter field does not blank what a longer one left behind. A figure
// too wide for column 72 moves left, so that five digits (BBSes that write
// seconds for minutes) still show whole with their unit.
const TimeField& TimeFieldFor(int32_t secondsLeft) {
    const int16_t show = Settings[SettingShowMinutes] == 1 ? 1 : 0;
    const int32_t minutes = secondsLeft / 60 + 1;
    const int16_t colour = StatusColour();
    const std::string& unit = show == 1 ? Texts[TextMinutesUnit] : Texts[TextPaused];
    if (show == Shown.show && (show == 0 || minutes == Shown.minutes) && colour == Shown.colour &&
        unit == Shown.unit)
        return Shown;
    Shown = {show, minutes, colour, unit,
             show == 1 ? (minutes < 0 ? "" : " ") + NumText(minutes) + unit : unit, TimeCol, {}};
    const int shown = static_cast<int>(Shown.text.find_last_not_of(' ') + 1);
    Shown.col = std::min(TimeCol, LastCol + 1 - shown);
    const size_t onScreen = std::min(Shown.text.size(), static_cast<size_t>(std::max(LastCol - Shown.col + 1, 0)));
    for (size_t i = 0; i < onScreen; ++i) {
        Shown.cells += Shown.text[i];
        Shown.cells += static_cast<char>(colour);
    }
    return Shown;
}

int FirstStatusRow() {
    int first = State.TextWindowBottom + 1;
    return first < 1 ? 1 : first;
}

}  // namespace

void StatusClear() {
    if (Settings[SettingStatusLine] == 0) return;
    for (int row = FirstStatusRow(); row <= StatusRow; ++row) StatusPut(BlankRow, row, 1);
}

// A text of 79 characters or more has no centre column: it starts at
// column 1 and loses what passes column 80.
void StatusWrite(std::string_view text) {
    StatusPut(BlankRow, StatusRow, 1);
    long col = (LastCol - static_cast<long>(text.size())) / 2;
    StatusPut(text, StatusRow, col < 1 ? 1 : static_cast<int>(col));
}

void StatusRedraw() {
    StatusClear();
    StatusPut(Texts[TextCallerName], StatusRow, NameCol);
    StatusPut(State.LocalMode == 1 ? Texts[TextLocalMode] : Texts[TextBaud], StatusRow, Settings[SettingLineTextColumn]);
    StatusTitleRow();
}

void StatusTitleRow() {
    if (Settings[SettingStatusLine] != 0 && State.TextWindowBottom < 24)
        StatusPut(Texts[TextTitle], State.TextWindowBottom + 1, 1);
}

// Anything may have written over the field since (a notice, a clear, the
// caller's output in a window that takes the whole screen): the page is
// asked, not a record of the last write, and only a page that does not
// already hold the field is written.
void StatusTime(int32_t secondsLeft) {
    const TimeField& field = TimeFieldFor(secondsLeft);
    const uint8_t* page = TextPage + (StatusRow - 1) * TextRowBytes + (std::max(field.col, 1) - 1) * 2;
    if (field.col < 1 || std::memcmp(page, field.cells.data(), field.cells.size()) != 0)
        StatusPut(field.text, StatusRow, field.col);
}

// Written whether or not the status line is shown.
void StatusTimeMark() { StatusPut(Texts[TextExceeded], State.TextWindowBottom + 1, TimeMarkCol); }

}  // namespace morvan
