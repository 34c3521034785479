// The console presenter: the text page drawn on the sysop's terminal with
// ncursesw, only the cells that changed, at most about sixty times a second.
// Curses writes into a memory file of ours; what it wrote goes to the
// terminal as the terminal takes it, never waiting for it, and no new frame
// is drawn while some of the last one still waits.
#define NCURSES_WIDECHAR 1
#include "platform/posix/posix.h"

#include "platform/video.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace morvan {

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

// ---- What curses wrote and the terminal has not taken yet ----
constexpr int64_t StallNs = 10000 * NsPerMs;       // taking nothing this long: gone
constexpr int64_t EndingOutputNs = 1000 * NsPerMs;  // all the ending may wait for it
int OutFd = -1;             // the memory file curses writes into
volatile off_t SentTo = 0;  // how much of it the terminal has
volatile off_t End = 0;     // how much curses had written at the last look
int64_t LastProgress = 0;   // when the terminal last took some, or bytes began to wait
int64_t EndingBy = 0;       // once ending: when waiting for the terminal stops

off_t Written() { return End; }

// After curses may have written: how much it has.
void Collect() {
    if (OutFd >= 0) End = lseek(OutFd, 0, SEEK_CUR);
}

// What the terminal takes now. Everything out, the file starts over.
void Send(int64_t now) {
    const int fd = ConsoleFd();
    const off_t end = Written();
    while (fd >= 0 && SentTo < end) {
        char chunk[16384];
        ssize_t got = pread(OutFd, chunk, static_cast<size_t>(std::min<off_t>(end - SentTo, sizeof chunk)),
                            SentTo);
        if (got <= 0) break;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put > 0) {
            SentTo = SentTo + put;
            LastProgress = now;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ConsoleLost();  // hung up
            return;
        }
        break;
    }
    if (SentTo >= end) {
        if (end > 0) PresenterForget();
        return;
    }
    if (now - LastProgress >= StallNs) ConsoleStalled();
}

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

void PresentNow(bool force, int64_t now);

FILE* PresenterStream() {
    if (OutFd < 0) OutFd = memfd_create("morvan-console", MFD_CLOEXEC);
    return OutFd < 0 ? nullptr : fdopen(fcntl(OutFd, F_DUPFD_CLOEXEC, 3), "w");
}

bool PresenterWaiting() { return SentTo < Written(); }

int PresenterPollFd() { return ConsoleActive() && PresenterWaiting() ? ConsoleFd() : -1; }

void PresenterSend() { Send(MonoNs()); }

void PresenterForget() {
    if (OutFd < 0) return;
    if (ftruncate(OutFd, 0) == 0) lseek(OutFd, 0, SEEK_SET);
    SentTo = 0;
    End = 0;
}

bool PresenterDrain() {
    Collect();
    while (ConsoleActive()) {
        int64_t now = MonoNs();
        Send(now);
        if (!PresenterWaiting()) return true;
        if (!ConsoleActive()) break;
        if (SignalsEnded() && EndingBy == 0) EndingBy = now + EndingOutputNs;
        int64_t until = std::min(EndingBy != 0 ? EndingBy : INT64_MAX, LastProgress + StallNs);
        if (now >= until) {
            if (EndingBy != 0) return false;  // the end goes on without it
            ConsoleStalled();
            break;
        }
        WaitUntil(until, true);  // the terminal taking more ends it too
    }
    return false;
}

void PresenterSendAsync() {
    const int fd = ConsoleFd();
    for (off_t end = Written(); fd >= 0 && SentTo < end;) {
        char chunk[4096];
        ssize_t got = pread(OutFd, chunk, static_cast<size_t>(std::min<off_t>(end - SentTo, sizeof chunk)),
                            SentTo);
        if (got <= 0) return;
        ssize_t put = write(fd, chunk, static_cast<size_t>(got));
        if (put <= 0) return;
        SentTo = SentTo + put;
    }
}

void Present(bool force) {
    if (ConsoleActive()) PresentNow(force, MonoNs());
}

void PresentAt(int64_t now) {
    if (ConsoleActive()) PresentNow(false, now);
}

void PresentNow(bool force, int64_t now) {
    if (PresenterWaiting()) {
        // Later frames merge into what waits: the next one draws the page
        // as it then is.
        if (force) PresenterDrain();
        else Send(now);
        if (PresenterWaiting() || !ConsoleActive()) return;
    }
    if (!force && now - LastFrame < FrameNs) return;
    if (!Dirty()) return;
    DrawFrame();
    Collect();
    LastFrame = now;
    LastProgress = now;
    Send(now);
    if (force) PresenterDrain();
}

int64_t PresentDue() {
    if (!ConsoleActive()) return INT64_MAX;
    if (PresenterWaiting()) return LastProgress + StallNs;  // writable wakes sooner
    if (!Dirty()) return INT64_MAX;
    return LastFrame + FrameNs;
}

void PresenterInvalidate() {
    Valid = false;
    CursorShown = -1;  // a command may have left it either way
}

}  // namespace posix

}  // namespace morvan
