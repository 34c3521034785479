// A curses screen on a terminal of ours, for the door's console and the
// watcher alike: UTF-8, raw, its keys left to us to read; resized to the
// terminal; handed to a command in the terminal's normal mode in place.
#define NCURSES_WIDECHAR 1
#include "platform/posix/common/common.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace morvan {

namespace posix {

SCREEN* RawScreen(int fd) {
    FILE* out = fdopen(fcntl(fd, F_DUPFD_CLOEXEC, 3), "w");
    FILE* in = fdopen(fcntl(fd, F_DUPFD_CLOEXEC, 3), "r");
    SCREEN* screen = out && in ? SetUpScreen(out, in) : nullptr;
    if (!screen) {
        if (out) fclose(out);
        if (in) fclose(in);
    }
    return screen;
}

SCREEN* SetUpScreen(FILE* out, FILE* in) {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    SCREEN* screen = newterm(nullptr, out, in);
    if (!screen) return nullptr;
    set_term(screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);  // we read the keys ourselves; never cut a frame short
    return screen;
}

void ResizeToTerminal(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    FrameInvalidate();
}

bool NormalModeInPlace(int fd, const termios& modes) {
    bool restored = tcsetattr(fd, TCSANOW, &modes) == 0;
    std::string text;
    for (const char* capability : {"sgr0", "cnorm"})
        if (const char* sequence = tigetstr(capability);
            sequence && sequence != reinterpret_cast<const char*>(-1))
            text += sequence;
    if (const char* move = tigetstr("cup"); move && move != reinterpret_cast<const char*>(-1))
        text += tiparm(move, HardwareCursor.row0, HardwareCursor.col0);
    for (size_t done = 0; done < text.size();) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    return restored;
}

}  // namespace posix

}  // namespace morvan
