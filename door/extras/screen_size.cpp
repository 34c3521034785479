// The caller's screen size from the terminal's cursor position report.
#include "door/extras/screen_size.h"

#include "door/door.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <string>

namespace morvan {

namespace {

// Save the cursor, go as far as the screen lets, ask, come back.
constexpr std::string_view SizeQuery = "\x1b[s\x1b[999;999H\x1b[6n\x1b[u";
constexpr int16_t AnswerTicks = 36;  // about two seconds: a telnet round trip or several
constexpr int MaxSide = 999;

// Where the reader stands in ESC [ rows ; cols R.
enum class Report : uint8_t { Outside, Escape, Rows, Cols };

struct ReportReader {
    Report stage = Report::Outside;
    std::string held;  // the bytes of a report begun, kept should it be none
    int rows = 0, cols = 0;
};

// Takes one byte; true once a whole report came. Anything that is no
// report goes to kept, in order.
bool TakeByte(ReportReader& r, char byte, std::string& kept) {
    const bool digit = byte >= '0' && byte <= '9';
    switch (r.stage) {
        case Report::Outside: break;
        case Report::Escape:
            if (byte == '[') {
                r.held.push_back(byte);
                r.stage = Report::Rows;
                r.rows = r.cols = 0;
                return false;
            }
            break;
        case Report::Rows:
            if (digit && r.rows <= MaxSide) {
                r.rows = r.rows * 10 + (byte - '0');
            } else if (byte == ';' && r.rows > 0) {
                r.stage = Report::Cols;
            } else {
                break;
            }
            r.held.push_back(byte);
            return false;
        case Report::Cols:
            if (digit && r.cols <= MaxSide) {
                r.cols = r.cols * 10 + (byte - '0');
                r.held.push_back(byte);
                return false;
            }
            if (byte == 'R' && r.cols > 0) {
                r.stage = Report::Outside;
                r.held.clear();
                return true;
            }
            break;
    }
    kept += r.held;
    r.held.clear();
    r.stage = Report::Outside;
    if (byte == KeyEscape[0]) {
        r.held.push_back(byte);
        r.stage = Report::Escape;
    } else {
        kept.push_back(byte);
    }
    return false;
}

int16_t Side(int value) { return static_cast<int16_t>(value > MaxSide ? MaxSide : value); }

}  // namespace

DoorScreen DoorScreenSize() {
    DoorScreen screen;
    if (State.LocalMode == 1 || GetGraphicsLevel() <= 0) return screen;
    LineSend(SizeQuery);
    ReportReader reader;
    std::string kept;
    bool answered = false;
    for (int16_t tick = 0; tick < AnswerTicks && !answered; ++tick) {
        SysopKeys();
        while (!answered && ComReady() != 0)
            answered = TakeByte(reader, static_cast<char>(ComRead() & 0xFF), kept);
        if (!answered) TickWait(1);
    }
    kept += reader.held;  // a report cut short was the caller's bytes after all
    ComUnread(kept);
    if (answered) screen = {Side(reader.rows), Side(reader.cols), true};
    return screen;
}

}  // namespace morvan
