// The console presenter: the text page drawn on the sysop's terminal with
// ncursesw, only the cells that changed, at most about sixty times a second.
#define NCURSES_WIDECHAR 1
#include "platform/posix/posix.h"

#include "platform/video.h"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace posix {

namespace {

constexpr int64_t FrameNs = 1000000000 / 60;

uint8_t Shadow[TextPageBytes];  // the page as last drawn
VideoCursor ShadowCursor;
bool Valid = false;             // false: the next frame redraws everything
int64_t LastFrame = INT64_MIN / 2;
bool Colours = false;
bool SixteenColours = false;    // bright foregrounds as colours 8..15
int CursorShown = -1;

// PC colour numbers 0..7 in curses' (ANSI) order.
constexpr short PcColours[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairOf(int foreground, int background) {
    int fg = SixteenColours ? foreground : (foreground & 7);
    return static_cast<short>(1 + fg * 8 + background);
}

attr_t AttributesOf(uint8_t attribute) {
    attr_t result = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    if ((attribute & 0x08) && !SixteenColours) result |= A_BOLD;
    if (!Colours && (attribute & 0x70)) result |= A_REVERSE;
    return result;
}

void DrawCell(int row, int col) {
    const uint8_t* cell = TextPage + row * TextRowBytes + col * 2;
    wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell[0])), L'\0'};
    cchar_t glyph;
    short pair = Colours ? PairOf(cell[1] & 0x0F, (cell[1] >> 4) & 7) : 0;
    setcchar(&glyph, text, AttributesOf(cell[1]), pair, nullptr);
    mvwadd_wch(stdscr, row, col, &glyph);
}

void DrawRow(int row, int cols) {
    const uint8_t* now = TextPage + row * TextRowBytes;
    const uint8_t* was = Shadow + row * TextRowBytes;
    int first = 0, last = cols - 1;
    if (Valid) {
        while (first < cols && std::memcmp(now + first * 2, was + first * 2, 2) == 0) ++first;
        while (last >= first && std::memcmp(now + last * 2, was + last * 2, 2) == 0) --last;
    }
    for (int col = first; col <= last; ++col) DrawCell(row, col);
}

// A terminal smaller than the page shows what fits and says so.
void DrawSmallNotice() {
    if (LINES >= TextRows && COLS >= TextCols) return;
    char notice[96];
    std::snprintf(notice, sizeof notice, " %dx%d terminal: the screen needs 80x25 ", COLS, LINES);
    int length = std::min(static_cast<int>(std::strlen(notice)), COLS);
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, std::max(0, COLS - length), notice, length);
    attrset(A_NORMAL);
}

void PlaceCursor(int rows, int cols) {
    bool inside = HardwareCursor.row0 >= 0 && HardwareCursor.row0 < rows &&
                  HardwareCursor.col0 >= 0 && HardwareCursor.col0 < cols;
    if (static_cast<int>(inside) != CursorShown) {
        curs_set(inside ? 1 : 0);
        CursorShown = inside;
    }
    if (inside) wmove(stdscr, HardwareCursor.row0, HardwareCursor.col0);
}

bool Dirty() {
    return !Valid || std::memcmp(Shadow, TextPage, sizeof Shadow) != 0 ||
           ShadowCursor.row0 != HardwareCursor.row0 || ShadowCursor.col0 != HardwareCursor.col0;
}

}  // namespace

void DrawFrame() {
    int rows = std::min(LINES, TextRows), cols = std::min(COLS, TextCols);
    if (!Valid) {
        erase();
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < rows; ++row)
        if (!Valid || std::memcmp(TextPage + row * TextRowBytes, Shadow + row * TextRowBytes,
                                  TextRowBytes) != 0)
            DrawRow(row, cols);
    DrawSmallNotice();
    PlaceCursor(rows, cols);
    std::memcpy(Shadow, TextPage, sizeof Shadow);
    ShadowCursor = HardwareCursor;
    Valid = true;
    wnoutrefresh(stdscr);
    doupdate();
}

void PresenterStart() {
    Valid = false;
    CursorShown = -1;
    Colours = has_colors();
    if (!Colours) return;
    start_color();
    SixteenColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    int foregrounds = SixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(PairOf(fg, bg), static_cast<short>(PcColours[fg & 7] + (fg & 8)), PcColours[bg]);
}

void Present(bool force) {
    if (!ConsoleActive()) return;
    int64_t now = MonoNs();
    if (!force && now - LastFrame < FrameNs) return;
    if (!Dirty()) return;
    DrawFrame();
    LastFrame = now;
}

int64_t PresentDue() {
    if (!ConsoleActive() || !Dirty()) return INT64_MAX;
    return LastFrame + FrameNs;
}

void PresenterInvalidate() {
    Valid = false;
    CursorShown = -1;  // a command may have left it either way
}

}  // namespace posix
