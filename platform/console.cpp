// The local console: a BASIC-style teletype on the text page with its own
// colour and cursor (the hardware cursor), and its line input.
#include "platform/console.h"

#include "platform/machine.h"
#include "platform/video.h"

namespace morvan {

namespace {

// Console text scrolls inside the door's text rows, so the status rows
// below stay as the door drew them.
constexpr int ConsoleBottom0 = 22;
constexpr int MaxInput = 255;

uint8_t ConsoleAttribute = 7;

void ConsoleNewLine() {
    HardwareCursor.col0 = 0;
    if (HardwareCursor.row0 < ConsoleBottom0)
        ++HardwareCursor.row0;
    else if (HardwareCursor.row0 == ConsoleBottom0)
        VideoScrollUp(1, ConsoleAttribute, 0, 0, ConsoleBottom0, TextCols - 1);
    else
        HardwareCursor.row0 = ConsoleBottom0;  // on a status row: come back up
}

uint8_t* CellAt(int row0, int col0) { return TextPage + row0 * TextRowBytes + col0 * 2; }

void SetCell(int row0, int col0, uint8_t ch) { VideoFillCells(CellAt(row0, col0), 1, ch, ConsoleAttribute); }

void ConsoleGlyph(uint8_t ch) {
    SetCell(HardwareCursor.row0, HardwareCursor.col0, ch);
    if (++HardwareCursor.col0 >= TextCols) ConsoleNewLine();
}

// 0 when the sysop has gone meanwhile: the terminal went away, or the
// watcher of a headless door left.
int16_t WaitKey() {
    int16_t key;
    while ((key = KeyRead()) == 0) {
        if (!ConsolePresent()) return 0;
        MultitaskerRelease();
    }
    return key;
}

}  // namespace

void ConsoleReset() { ConsoleAttribute = 7; }

void ConsoleCls() {
    VideoScrollUp(0, ConsoleAttribute, 0, 0, TextRows - 1, TextCols - 1);
    VideoSetCursor(0, 0);
}

void ConsoleLocate(int16_t row, int16_t col) {
    if (row < 1) row = 1;
    if (row > TextRows) row = TextRows;
    if (col < 1) col = 1;
    if (col > TextCols) col = TextCols;
    VideoSetCursor(static_cast<int16_t>(row - 1), static_cast<int16_t>(col - 1));
}

void ConsoleColor(int16_t foreground, int16_t background) {
    // BASIC's COLOR: foreground 16..31 blinks; background has 8 colours.
    int fg = foreground & 0x0F, blink = (foreground & 0x10) ? 0x80 : 0;
    ConsoleAttribute = static_cast<uint8_t>(blink | ((background & 7) << 4) | fg);
}

void ConsolePrint(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t ch = static_cast<uint8_t>(text[i]);
        if (ch == '\r') {
            ConsoleNewLine();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (ch == '\n') {
            ConsoleNewLine();
        } else {
            ConsoleGlyph(ch);
        }
    }
}

std::string ConsoleLineInput(std::string_view prompt) {
    ConsolePrint(prompt);
    std::string line;
    ConsolePrompt(1);
    if (!ConsolePresent()) {
        ConsolePrompt(0);
        ConsoleNewLine();
        return line;
    }
    // The line is edited where the prompt left the cursor, and kept to what
    // fits on that row so the editing never has to follow a wrap.
    const int row0 = HardwareCursor.row0, start0 = HardwareCursor.col0;
    const size_t room = static_cast<size_t>(TextCols - 1 - start0);
    for (;;) {
        int16_t key = WaitKey();
        if (key == '\r') break;
        if (key == 0) {  // no sysop any more: as a headless prompt, the line ends empty
            VideoFillCells(CellAt(row0, start0), static_cast<int>(line.size()), ' ', ConsoleAttribute);
            line.clear();
            break;
        }
        if (key == 8 && !line.empty()) {
            line.pop_back();
            SetCell(row0, start0 + static_cast<int>(line.size()), ' ');
        } else if (key == 27) {
            VideoFillCells(CellAt(row0, start0), static_cast<int>(line.size()), ' ', ConsoleAttribute);
            line.clear();
        } else if (key >= 32 && key <= 255 && line.size() < room &&
                   line.size() < static_cast<size_t>(MaxInput)) {
            SetCell(row0, start0 + static_cast<int>(line.size()), static_cast<uint8_t>(key));
            line.push_back(static_cast<char>(key));
        }
        VideoSetCursor(static_cast<int16_t>(row0), static_cast<int16_t>(static_cast<size_t>(start0) + line.size()));
    }
    ConsolePrompt(0);
    ConsoleNewLine();
    return line;
}

}  // namespace morvan
