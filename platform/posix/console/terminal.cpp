// The sysop's terminal: found once, and only used when it is a terminal of
// its own. When it is the caller's line (a BBS that runs its doors on a
// pseudo-terminal hands the door the caller as its controlling terminal)
// the door runs headless, so nothing the caller types can act as the
// sysop's keys. Also its modes: raw for the door, normal for a command.
#define NCURSES_WIDECHAR 1
#include "platform/posix/line/line.h"
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/video.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morvan {

namespace posix {

namespace {

enum class ConsoleState { Unknown, Headless, Active, HandedBack };

volatile sig_atomic_t StateValue = static_cast<int>(ConsoleState::Unknown);
volatile sig_atomic_t InPlace = 0;  // handed back over the door's screen, still shown
bool Allowed = false;
int KeyFd = -1;   // non-blocking, for the keyboard
int DrawFd = -1;  // blocking, for the presenter's output and the modes
termios Original{};
termios Raw{};  // the door's modes, set by us: curses never touches the terminal
SCREEN* Screen = nullptr;
char ExitSequence[128];  // what puts the terminal back, written from a signal
size_t ExitLength = 0;

ConsoleState State() { return static_cast<ConsoleState>(StateValue); }
void SetState(ConsoleState state) { StateValue = static_cast<int>(state); }

// The terminal's own modes back; a terminal that refuses is told once, so
// a sysop left with a raw terminal knows why.
void RestoreModes() {
    static bool told = false;
    if (tcsetattr(DrawFd, TCSANOW, &Original) == 0 || told) return;
    told = true;
    MachineReport(std::string("the sysop's terminal modes could not be put back: ") +
                  std::strerror(errno));
}

constexpr int ControllingTtyMajor = 5;  // /dev/tty itself

uint64_t DecodeKernelDevice(unsigned int dev) {
    unsigned int majorNumber = (dev & 0xfff00u) >> 8;
    unsigned int minorNumber = (dev & 0xffu) | ((dev >> 12) & 0xfff00u);
    return makedev(majorNumber, minorNumber);
}

// The controlling terminal as the process table has it (tty_nr, the
// seventh field of /proc/self/stat, after the command in parentheses).
bool ControllingTerminal(uint64_t& device) {
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return false;
    char line[1024];
    bool found = false;
    if (std::fgets(line, sizeof line, stat)) {
        const char* close = std::strrchr(line, ')');
        unsigned int tty = 0;
        if (close && std::sscanf(close + 1, " %*c %*d %*d %*d %u", &tty) == 1 && tty != 0) {
            device = DecodeKernelDevice(tty);
            found = true;
        }
    }
    std::fclose(stat);
    return found;
}

// A BBS that runs its doors on standard I/O but was not told so (no
// MORVAN_LINE) gives the door its caller on that terminal while the drop
// file names a serial port: the door must not take the caller for the
// sysop. A door that leads the terminal's session was started on it by a
// program, as BBSes start such doors, not from the sysop's shell; a BBS's
// own door variables say the same. Otherwise the door cannot tell.
enum class CallerThere { No, Yes, Unsure };

constexpr std::array<const char*, 2> BbsDoorVariables = {
    "SBBSNODE",       // Synchronet
    "WWIV_INSTANCE",  // WWIV
};

bool StandardIoIs(uint64_t device) {
    uint64_t mine = 0;
    return (TerminalDevice(0, mine) && mine == device) || (TerminalDevice(1, mine) && mine == device);
}

bool BbsSigns() {
    if (getsid(0) == getpid()) return true;
    for (const char* variable : BbsDoorVariables)
        if (std::getenv(variable)) return true;
    return false;
}

CallerThere CallerOnTerminal(uint64_t device) {
    const Line& line = LineHeld();
    if (CommandTail().empty() || !line.ops || line.kind != LineKind::TtyDevice || !StandardIoIs(device))
        return CallerThere::No;
    return BbsSigns() ? CallerThere::Yes : CallerThere::Unsure;
}

// Said on the sysop's side, so that a sysop whose BBS does run the door on
// standard I/O finds what to set.
void TellWhatWasTaken(uint64_t device) {
    // Named by standard I/O, as /dev/tty names no device; ttyname's buffer
    // is shared, so each name is copied before the next call.
    uint64_t mine = 0;
    const char* name = ttyname(TerminalDevice(0, mine) && mine == device ? 0 : 1);
    const std::string console = name ? name : "the controlling terminal";
    name = ttyname(LineHeld().readFd);
    const std::string line = name ? name : "the serial port";
    MachineReport("took " + console + " (standard input and output) for the sysop's console and " +
                  line +
                  " for the caller's line; a BBS that runs this door on standard input and output"
                  " needs MORVAN_LINE=fd:0");
}

// The terminal is the caller's: the line itself, or the caller beside it.
bool CallersTerminal(uint64_t device) {
    if (LineSameTerminal(device)) return true;
    switch (CallerOnTerminal(device)) {
    case CallerThere::Yes: return true;
    case CallerThere::Unsure: TellWhatWasTaken(device); return false;
    case CallerThere::No: return false;
    }
    return false;
}

void AppendExit(const char* capability) {
    const char* text = tigetstr(capability);
    if (!text || text == reinterpret_cast<const char*>(-1)) return;
    size_t length = std::strlen(text);
    if (ExitLength + length >= sizeof ExitSequence) return;
    std::memcpy(ExitSequence + ExitLength, text, length);
    ExitLength += length;
}

void CloseFds() {
    if (KeyFd >= 0) close(KeyFd);
    if (DrawFd >= 0) close(DrawFd);
    KeyFd = DrawFd = -1;
}

// Raw as curses would make it (raw, noecho, nonl, no flush on interrupt).
termios RawModes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO | ECHONL);
    modes.c_lflag |= NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// Curses draws into the presenter's memory file, so that no write of its
// own can block on a terminal that stopped reading.
SCREEN* ConsoleScreen() {
    FILE* out = PresenterStream();
    FILE* in = out ? fdopen(fcntl(DrawFd, F_DUPFD_CLOEXEC, 3), "r") : nullptr;
    SCREEN* screen = in ? SetUpScreen(out, in) : nullptr;
    if (!screen) {
        if (out) fclose(out);
        if (in) fclose(in);
        return nullptr;
    }
    Raw = RawModes(Original);
    if (tcsetattr(DrawFd, TCSANOW, &Raw) != 0) {
        endwin();
        return nullptr;
    }
    ResizeToTerminal(DrawFd);
    return screen;
}

bool OpenScreen() {
    Screen = ConsoleScreen();
    if (!Screen) {
        const char* type = std::getenv("TERM");
        std::string why = std::string("terminal type \"") + (type ? type : "") +
                          "\" unknown: running without the local screen";
        // Standard error on that terminal would say it twice.
        uint64_t drawn = 0, error = 0;
        if (!TerminalDevice(DrawFd, drawn) || !TerminalDevice(2, error) || drawn != error)
            MachineReport(why);
        // Said on that terminal at once too: it is the sysop's (not the
        // line), and it would otherwise stay blank for the whole call.
        why = MessagePrefix() + why + "\r\n";
        ssize_t ignored = write(DrawFd, why.data(), why.size());
        (void)ignored;
        return false;
    }
    AppendExit("sgr0");
    AppendExit("cnorm");
    AppendExit("rmcup");
    return true;
}

void Decide() {
    SetState(ConsoleState::Headless);
    if (!Allowed) return;
    KeyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    DrawFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    uint64_t device = 0;
    bool usable = KeyFd >= 0 && DrawFd >= 0 && tcgetpgrp(DrawFd) == getpgrp() &&
                  TerminalDevice(DrawFd, device) && !CallersTerminal(device) &&
                  tcgetattr(DrawFd, &Original) == 0;
    if (!usable || !OpenScreen()) {
        CloseFds();
        return;
    }
    SetState(ConsoleState::Active);
    PresenterStart();
}

}  // namespace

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
    PresenterInvalidate();
}

bool TerminalDevice(int fd, uint64_t& device) {
    if (fd < 0 || !isatty(fd)) return false;
    unsigned int dev = 0;
    if (ioctl(fd, TIOCGDEV, &dev) == 0) {
        device = DecodeKernelDevice(dev);
        return true;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    device = st.st_rdev;
    if (st.st_rdev != makedev(ControllingTtyMajor, 0)) return true;
    return ControllingTerminal(device);  // /dev/tty: ask which it is
}

bool BbsStartedOnTerminal(uint64_t device) {
    return !CommandTail().empty() && StandardIoIs(device) && BbsSigns();
}

void ConsoleAllow() { Allowed = true; }

bool ConsoleDecided() { return State() != ConsoleState::Unknown; }

bool ConsoleActive() {
    if (State() == ConsoleState::Unknown) Decide();
    return State() == ConsoleState::Active;
}

int ConsoleFd() { return State() == ConsoleState::Active ? KeyFd : -1; }

int ConsoleCommandFd() { return State() == ConsoleState::HandedBack ? DrawFd : -1; }

void ConsoleCheckLine() {
    if (State() != ConsoleState::Active) return;
    uint64_t device = 0;
    if (!TerminalDevice(DrawFd, device) || !CallersTerminal(device)) return;
    // The terminal turned out to be the caller's: let go of it, and of
    // every key read from it; what curses wrote for it never goes there.
    endwin();
    PresenterForget();
    RestoreModes();
    CloseFds();
    KeyboardDiscard();
    SetState(ConsoleState::Headless);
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

// A terminal that takes nothing while the door draws for the command goes
// as one that hung up: the command then runs without it.
void ConsoleHandBack(bool inPlace) {
    if (State() != ConsoleState::Active) return;
    Present(true);
    if (!PresenterDrain()) return;
    if (inPlace) {
        // The terminal's normal mode on the screen as the door drew it: what
        // runs now writes from the page's cursor. Written without waiting,
        // as everything the door writes there.
        if (!NormalModeInPlace(KeyFd, Original)) RestoreModes();
    } else {
        endwin();
        if (!PresenterDrain()) return;
        RestoreModes();
    }
    InPlace = inPlace ? 1 : 0;
    SetState(ConsoleState::HandedBack);
}

void ConsoleTakeBack() {
    if (State() != ConsoleState::HandedBack) return;
    tcsetattr(DrawFd, TCSANOW, &Raw);
    SetState(ConsoleState::Active);
    ConsoleResized();
    Present(true);
}

void ConsoleResized() {
    if (State() == ConsoleState::Active) ResizeToTerminal(DrawFd);
}

// Nothing is written to a terminal that hung up; the door goes on
// headless and ends as it would have.
void ConsoleLost() {
    if (State() != ConsoleState::Active) return;
    SetState(ConsoleState::Headless);
    CloseFds();
    KeyboardDiscard();
    PresenterForget();
    MachineReport("the sysop's terminal went away: running without the local screen");
}

// Still there, so its own modes go back (that never waits for output),
// with as much of the way back to its screen as it takes at once.
void ConsoleStalled() {
    if (State() != ConsoleState::Active) return;
    SetState(ConsoleState::Headless);
    tcsetattr(DrawFd, TCSANOW, &Original);
    ssize_t ignored = write(KeyFd, ExitSequence, ExitLength);
    (void)ignored;
    CloseFds();
    KeyboardDiscard();
    PresenterForget();
    MachineReport("the sysop's terminal took no output for 10 seconds: running without the "
                  "local screen");
}

// What waits goes first, and the way back after it, each within the
// ending's time for the terminal.
void ConsoleRestore() {
    if (State() == ConsoleState::Active) {
        PresenterDrain();
        if (State() == ConsoleState::Active) {
            endwin();
            PresenterDrain();
            RestoreModes();
        }
    }
    if (State() != ConsoleState::Unknown) SetState(ConsoleState::Headless);
}

// A command handed the terminal over the door's screen has its modes
// already; the terminal's own screen still has to come back.
void ConsoleRestoreAsync() {
    const bool active = State() == ConsoleState::Active;
    if (!active && !(State() == ConsoleState::HandedBack && InPlace)) return;
    if (active) {
        tcsetattr(DrawFd, TCSANOW, &Original);
        PresenterSendAsync();
    }
    // Non-blocking: a terminal that stopped reading must not hold the end.
    ssize_t ignored = write(KeyFd, ExitSequence, ExitLength);
    (void)ignored;
}

}  // namespace posix

}  // namespace morvan
