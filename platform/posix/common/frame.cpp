// The text page drawn on the current curses screen with ncursesw: only the
// cells that changed since the last frame, in the PC's colours where the
// terminal has them. The door's console and the watcher both draw this way.
#define NCURSES_WIDECHAR 1
#include "platform/posix/common/common.h"

#include "platform/cp437.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

// Redraws the live TextPage by comparing it with the last drawn page, which is kept in one shared
// record. FrameStart must run once a curses screen is current, because it resets that record and
// sets up the colour pairs that cell drawing looks up later. DrawFrame then draws the changed
// rows, places the cursor and stores the page as the new reference. FrameInvalidate drops that
// reference, so the next DrawFrame repaints everything and sets the cursor's visibility afresh.
struct FrameRecord {
    PageShadow shown;  // the page as the last frame drew it
    bool colours = false;
    bool sixteenColours = false;  // bright foregrounds as colours 8..15
    bool cursorKnown = false;     // false: a command may have left it either way
    bool cursorShown = false;
};

FrameRecord Frame;

// PC colour numbers 0..7 in curses' (ANSI) order.
constexpr short PcColours[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pairs start at 1 because curses reserves pair 0. Foreground 14 on background 1 gives 1 + 14*8 +
// 1 = 114 with sixteen colours; with eight, 14 becomes 6, the pair is 50, and AttributesOf adds
// bold instead.
short PairOf(int foreground, int background) {
    int fg = Frame.sixteenColours ? foreground : (foreground & 7);
    return static_cast<short>(1 + fg * 8 + background);
}

attr_t AttributesOf(uint8_t attribute) {
    attr_t result = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    if ((attribute & 0x08) && !Frame.sixteenColours) result |= A_BOLD;
    // Without colours, a cell whose background is not black is reversed, so that it still stands
    // out.
    if (!Frame.colours && (attribute & 0x70)) result |= A_REVERSE;
    return result;
}

void DrawCell(int row, int col) {
    const uint8_t* cell = TextPage + row * TextRowBytes + col * 2;
    wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell[0])), L'\0'};
    cchar_t glyph;
    short pair = Frame.colours ? PairOf(cell[1] & 0x0F, (cell[1] >> 4) & 7) : 0;
    setcchar(&glyph, text, AttributesOf(cell[1]), pair, nullptr);
    mvwadd_wch(stdscr, row, col, &glyph);
}

void DrawRow(int row, int cols) {
    const uint8_t* now = TextPage + row * TextRowBytes;
    const uint8_t* was = Frame.shown.cells + row * TextRowBytes;
    int first = 0, last = cols - 1;
    // Narrows the row to the span from its first to its last changed cell. If the only changes lie
    // right of cols, first reaches cols and nothing is drawn.
    if (Frame.shown.valid) {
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
    if (!Frame.cursorKnown || inside != Frame.cursorShown) {
        curs_set(inside ? 1 : 0);
        Frame.cursorKnown = true;
        Frame.cursorShown = inside;
    }
    if (inside) wmove(stdscr, HardwareCursor.row0, HardwareCursor.col0);
}

}  // namespace

bool PageChanged(const PageShadow& shadow) {
    return !shadow.valid || std::memcmp(shadow.cells, TextPage, sizeof shadow.cells) != 0 ||
           shadow.cursor.row0 != HardwareCursor.row0 || shadow.cursor.col0 != HardwareCursor.col0;
}

void PageTaken(PageShadow& shadow) {
    std::memcpy(shadow.cells, TextPage, sizeof shadow.cells);
    shadow.cursor = HardwareCursor;
    shadow.valid = true;
}

void FrameStart() {
    Frame = FrameRecord{};
    Frame.colours = has_colors();
    if (!Frame.colours) return;
    start_color();
    // The highest pair is 1 + 15*8 + 7 = 128, so COLOR_PAIRS must be above 128. This is settled
    // before the loop because PairOf reads it.
    Frame.sixteenColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    int foregrounds = Frame.sixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(PairOf(fg, bg), static_cast<short>(PcColours[fg & 7] + (fg & 8)), PcColours[bg]);
}

void FrameInvalidate() {
    Frame.shown.valid = false;
    Frame.cursorKnown = false;
}

bool FrameStale() { return PageChanged(Frame.shown); }

void DrawFrame() {
    const bool whole = !Frame.shown.valid;
    int rows = std::min(LINES, TextRows), cols = std::min(COLS, TextCols);
    if (whole) {
        erase();
        // erase blanks only curses' own copy; clearok makes doupdate clear the terminal as well,
        // whatever a command left on it.
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < rows; ++row)
        if (whole || std::memcmp(TextPage + row * TextRowBytes, Frame.shown.cells + row * TextRowBytes,
                                 TextRowBytes) != 0)
            DrawRow(row, cols);
    // Drawn on every frame, since a changed row may just have overwritten it. The cursor is placed
    // afterwards because the drawing calls move the window's cursor.
    DrawSmallNotice();
    PlaceCursor(rows, cols);
    PageTaken(Frame.shown);
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace posix

}  // namespace morvan
