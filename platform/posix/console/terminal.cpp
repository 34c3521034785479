// The sysop's terminal: found once, and only used when it is a terminal of
// its own. When it is the caller's line (a BBS that runs its doors on a
// pseudo-terminal hands the door the caller as its controlling terminal)
// the door runs headless, so nothing the caller types can act as the
// sysop's keys. Also its modes: raw for the door, normal for a command.
#define NCURSES_WIDECHAR 1
#include "platform/posix/line/line.h"
#include "platform/posix/posix.h"

#include "platform/machine.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morvan {

namespace posix {

namespace {

enum class TerminalStage { Unknown, Headless, Active, HandedBack };

// The sysop's terminal's whole state; a signal handler reads it too.
struct TerminalRecord {
    volatile sig_atomic_t stage = static_cast<int>(TerminalStage::Unknown);
    volatile sig_atomic_t inPlace = 0;  // handed back over the door's screen, still shown
    bool allowed = false;
    int keyFd = -1;   // non-blocking, for the keyboard
    int drawFd = -1;  // blocking, for the presenter's output and the modes
    termios original{};
    termios raw{};  // the door's modes, set by us: curses never touches the terminal
    SCREEN* screen = nullptr;
    char exitSequence[128] = {};  // what puts the terminal back, written from a signal
    size_t exitLength = 0;
};

TerminalRecord Terminal;

TerminalStage Stage() { return static_cast<TerminalStage>(Terminal.stage); }
void SetStage(TerminalStage stage) { Terminal.stage = static_cast<int>(stage); }

// The terminal's own modes back; a terminal that refuses is told once, so
// a sysop left with a raw terminal knows why.
void RestoreModes() {
    static bool told = false;
    if (tcsetattr(Terminal.drawFd, TCSANOW, &Terminal.original) == 0 || told) return;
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
    if (Terminal.exitLength + length >= sizeof Terminal.exitSequence) return;
    std::memcpy(Terminal.exitSequence + Terminal.exitLength, text, length);
    Terminal.exitLength += length;
}

void CloseFds() {
    if (Terminal.keyFd >= 0) close(Terminal.keyFd);
    if (Terminal.drawFd >= 0) close(Terminal.drawFd);
    Terminal.keyFd = Terminal.drawFd = -1;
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
SCREEN* SysopScreen() {
    FILE* out = PresenterStream();
    FILE* in = out ? fdopen(fcntl(Terminal.drawFd, F_DUPFD_CLOEXEC, 3), "r") : nullptr;
    SCREEN* screen = in ? SetUpScreen(out, in) : nullptr;
    if (!screen) {
        if (out) fclose(out);
        if (in) fclose(in);
        return nullptr;
    }
    Terminal.raw = RawModes(Terminal.original);
    if (tcsetattr(Terminal.drawFd, TCSANOW, &Terminal.raw) != 0) {
        endwin();
        return nullptr;
    }
    ResizeToTerminal(Terminal.drawFd);
    return screen;
}

bool OpenScreen() {
    Terminal.screen = SysopScreen();
    if (!Terminal.screen) {
        const char* type = std::getenv("TERM");
        std::string why = std::string("terminal type \"") + (type ? type : "") +
                          "\" unknown: running without the local screen";
        // Standard error on that terminal would say it twice.
        uint64_t drawn = 0, error = 0;
        if (!TerminalDevice(Terminal.drawFd, drawn) || !TerminalDevice(2, error) || drawn != error)
            MachineReport(why);
        // Said on that terminal at once too: it is the sysop's (not the
        // line), and it would otherwise stay blank for the whole call.
        why = MessagePrefix() + why + "\r\n";
        ssize_t ignored = write(Terminal.drawFd, why.data(), why.size());
        (void)ignored;
        return false;
    }
    AppendExit("sgr0");
    AppendExit("cnorm");
    AppendExit("rmcup");
    return true;
}

void Decide() {
    SetStage(TerminalStage::Headless);
    if (!Terminal.allowed) return;
    Terminal.keyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    Terminal.drawFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    uint64_t device = 0;
    bool usable = Terminal.keyFd >= 0 && Terminal.drawFd >= 0 && tcgetpgrp(Terminal.drawFd) == getpgrp() &&
                  TerminalDevice(Terminal.drawFd, device) && !CallersTerminal(device) &&
                  tcgetattr(Terminal.drawFd, &Terminal.original) == 0;
    if (!usable || !OpenScreen()) {
        CloseFds();
        return;
    }
    SetStage(TerminalStage::Active);
    FrameStart();
}

}  // namespace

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

void SysopTerminalAllow() { Terminal.allowed = true; }

bool SysopTerminalDecided() { return Stage() != TerminalStage::Unknown; }

bool SysopTerminalActive() {
    if (Stage() == TerminalStage::Unknown) Decide();
    return Stage() == TerminalStage::Active;
}

int SysopTerminalFd() { return Stage() == TerminalStage::Active ? Terminal.keyFd : -1; }

int SysopTerminalCommandFd() { return Stage() == TerminalStage::HandedBack ? Terminal.drawFd : -1; }

void SysopTerminalCheckLine() {
    if (Stage() != TerminalStage::Active) return;
    uint64_t device = 0;
    if (!TerminalDevice(Terminal.drawFd, device) || !CallersTerminal(device)) return;
    // The terminal turned out to be the caller's: let go of it, and of
    // every key read from it; what curses wrote for it never goes there.
    endwin();
    PresenterForget();
    RestoreModes();
    CloseFds();
    KeyboardDiscard();
    SetStage(TerminalStage::Headless);
}

// A terminal that takes nothing while the door draws for the command goes
// as one that hung up: the command then runs without it.
void SysopTerminalHandBack(bool inPlace) {
    if (Stage() != TerminalStage::Active) return;
    Present(true);
    if (!PresenterDrain()) return;
    if (inPlace) {
        // The terminal's normal mode on the screen as the door drew it: what
        // runs now writes from the page's cursor. Written without waiting,
        // as everything the door writes there.
        if (!NormalModeInPlace(Terminal.keyFd, Terminal.original)) RestoreModes();
    } else {
        endwin();
        if (!PresenterDrain()) return;
        RestoreModes();
    }
    Terminal.inPlace = inPlace ? 1 : 0;
    SetStage(TerminalStage::HandedBack);
}

void SysopTerminalTakeBack() {
    if (Stage() != TerminalStage::HandedBack) return;
    tcsetattr(Terminal.drawFd, TCSANOW, &Terminal.raw);
    SetStage(TerminalStage::Active);
    SysopTerminalResized();
    Present(true);
}

void SysopTerminalResized() {
    if (Stage() == TerminalStage::Active) ResizeToTerminal(Terminal.drawFd);
}

// Nothing is written to a terminal that hung up; the door goes on
// headless and ends as it would have.
void SysopTerminalLost() {
    if (Stage() != TerminalStage::Active) return;
    SetStage(TerminalStage::Headless);
    CloseFds();
    KeyboardDiscard();
    PresenterForget();
    MachineReport("the sysop's terminal went away: running without the local screen");
}

// Still there, so its own modes go back (that never waits for output),
// with as much of the way back to its screen as it takes at once.
void SysopTerminalStalled() {
    if (Stage() != TerminalStage::Active) return;
    SetStage(TerminalStage::Headless);
    tcsetattr(Terminal.drawFd, TCSANOW, &Terminal.original);
    ssize_t ignored = write(Terminal.keyFd, Terminal.exitSequence, Terminal.exitLength);
    (void)ignored;
    CloseFds();
    KeyboardDiscard();
    PresenterForget();
    MachineReport("the sysop's terminal took no output for 10 seconds: running without the "
                  "local screen");
}

// What waits goes first, and the way back after it, each within the
// ending's time for the terminal.
void SysopTerminalRestore() {
    if (Stage() == TerminalStage::Active) {
        PresenterDrain();
        if (Stage() == TerminalStage::Active) {
            endwin();
            PresenterDrain();
            RestoreModes();
        }
    }
    if (Stage() != TerminalStage::Unknown) SetStage(TerminalStage::Headless);
}

// A command handed the terminal over the door's screen has its modes
// already; the terminal's own screen still has to come back.
void SysopTerminalRestoreAsync() {
    const bool active = Stage() == TerminalStage::Active;
    if (!active && !(Stage() == TerminalStage::HandedBack && Terminal.inPlace)) return;
    if (active) {
        tcsetattr(Terminal.drawFd, TCSANOW, &Terminal.original);
        PresenterSendAsync();
    }
    // Non-blocking: a terminal that stopped reading must not hold the end.
    ssize_t ignored = write(Terminal.keyFd, Terminal.exitSequence, Terminal.exitLength);
    (void)ignored;
}

}  // namespace posix

}  // namespace morvan
