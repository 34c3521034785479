// Sitting at a door: its page drawn as the door's own console draws it,
// the sysop's keys decoded here (where their timing is known) and sent as
// PC keys, Alt combinations included. Ctrl-] gives the terminal back and
// leaves the door running.
#define NCURSES_WIDECHAR 1
#include "watch/watch.h"

#include "platform/posix/common/common.h"
#include "platform/video.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace morvan {

namespace {

constexpr uint8_t DetachKey = 0x1D;  // Ctrl-]
// Keys the door has not taken yet; beyond this the terminal keeps them, so
// none is lost while the door is slow to take them.
constexpr size_t MaxPending = 4096;

enum class Outcome { Going, Detached, DoorEnded, DoorGone, TerminalGone, Stopped };

struct Seat {
    int fd = -1;
    int tty = -1;
    std::string name;
    // Bytes read but not yet a whole packet, and bytes not yet accepted by the socket.
    std::string in, out;
    // The door's parting or refusing text; left empty when the connection just drops, which Report
    // puts its own words for.
    std::string bye;
    bool holds = false;
    bool framed = false;  // a page has come
    posix::KeyDecoder decoder;
};

// The watcher's own terminal, put back as it was at every way out.
struct WatcherTerminal {
    termios original{};
    SCREEN* screen = nullptr;
    int wakeRead = -1, wakeWrite = -1;  // the signals' self-pipe
} Term;
volatile sig_atomic_t Resized = 0, Stop = 0;

void OnSignal(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) Resized = 1;
    else if (sig != SIGCHLD) Stop = 1;
    char byte = 1;
    ssize_t ignored = write(Term.wakeWrite, &byte, 1);
    (void)ignored;
    errno = saved;
}

void Signals() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        Term.wakeRead = fds[0];
        Term.wakeWrite = fds[1];
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaction(sig, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool TakeTerminal(Seat& seat) {
    seat.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (seat.tty < 0 || tcgetattr(seat.tty, &Term.original) != 0) return false;
    Term.screen = posix::RawScreen(seat.tty);
    if (!Term.screen) return false;
    posix::FrameStart();
    return true;
}

void GiveBack(Seat& seat) {
    if (!Term.screen) return;
    endwin();
    tcsetattr(seat.tty, TCSANOW, &Term.original);
    Term.screen = nullptr;
}

// Below the door's 25 rows, where the terminal has more: whose keyboard.
void ShowRole(const Seat& seat) {
    if (!Term.screen || LINES <= TextRows) return;
    std::string role = " morvan-watch " + seat.name +
                       (seat.holds ? ": your keys go to the door; Ctrl-] leaves"
                                   : ": looking on, another watcher has the keyboard; Ctrl-] leaves");
    attrset(A_REVERSE);
    mvaddnstr(TextRows, 0, role.c_str(), std::min(COLS, static_cast<int>(role.size())));
    attrset(A_NORMAL);
    clrtoeol();
    posix::DrawFrame();  // puts the cursor back where the door has it
}

void Resize(Seat& seat) {
    posix::ResizeToTerminal(seat.tty);
    posix::DrawFrame();
    ShowRole(seat);
}

void ShowFrame(const std::string& payload) {
    if (payload.size() != TextPageBytes + 2) return;
    std::memcpy(TextPage, payload.data(), TextPageBytes);
    HardwareCursor.row0 = static_cast<int8_t>(payload[TextPageBytes]);
    HardwareCursor.col0 = static_cast<int8_t>(payload[TextPageBytes + 1]);
    if (Term.screen) posix::DrawFrame();
}

// Sends what the socket takes now. If 10 bytes wait and 6 are taken, the last 4 stay in order and
// Run polls for room. Errors also just leave the bytes; a lost connection is noticed by ReadDoor.
void SendKeys(Seat& seat) {
    while (!seat.out.empty()) {
        ssize_t put = send(seat.fd, seat.out.data(), seat.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put <= 0) return;
        seat.out.erase(0, static_cast<size_t>(put));
    }
}

// The terminal's normal mode over the door's screen as drawn, the cursor
// where the page has it: the shell writes from there, as at the door's own
// console.
void HandBackInPlace(const Seat& seat) {
    def_prog_mode();
    posix::NormalModeInPlace(seat.tty, Term.original);
}

// The door waits while the sysop's shell runs here; then this terminal is
// the door's screen again and the door is told.
void Shell(Seat& seat) {
    std::string failure;
    if (Term.screen) {
        posix::DrawFrame();
        HandBackInPlace(seat);
        failure = RunShellOn(seat.tty, Term.wakeRead, Stop);
        reset_prog_mode();
        Resize(seat);
    }
    seat.out += posix::SeatPacket(posix::SeatShellDone, failure);
    SendKeys(seat);
}

Outcome Handle(Seat& seat, uint8_t type, const std::string& payload) {
    switch (type) {
    case posix::SeatFrame:
        ShowFrame(payload);
        seat.framed = true;
        break;
    case posix::SeatRole:
        // Only the role line depends on this; keys are queued either way.
        seat.holds = payload == std::string(1, char(posix::SeatHolds));
        ShowRole(seat);
        break;
    case posix::SeatShell:
        Shell(seat);
        return Stop ? Outcome::Stopped : Outcome::Going;
    case posix::SeatBye: seat.bye = payload; return Outcome::DoorEnded;
    case posix::SeatRefused: seat.bye = payload; return Outcome::DoorGone;
    default: break;
    }
    return Outcome::Going;
}

// The whole messages received so far.
Outcome Parse(Seat& seat) {
    uint8_t type = 0;
    std::string payload;
    bool broken = false;
    while (posix::SeatTake(seat.in, type, payload, broken))
        if (Outcome outcome = Handle(seat, type, payload); outcome != Outcome::Going) return outcome;
    return broken ? Outcome::DoorGone : Outcome::Going;
}

Outcome ReadDoor(Seat& seat) {
    char chunk[16384];
    ssize_t got = recv(seat.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK))
        return Outcome::DoorGone;
    if (got > 0) seat.in.append(chunk, static_cast<size_t>(got));
    return Parse(seat);
}

// Decoded keys as the door's keyboard gives them: code and Alt, in
// messages no larger than a door takes.
void QueueKeys(Seat& seat) {
    std::string keys;
    for (const posix::DecodedKey& key : seat.decoder.keys) {
        keys += posix::SeatKey(key.code, key.alt);
        if (keys.size() + posix::SeatKeyBytes > posix::SeatLargestPayload) {
            seat.out += posix::SeatPacket(posix::SeatKeys, keys);
            keys.clear();
        }
    }
    seat.decoder.keys.clear();
    if (!keys.empty()) seat.out += posix::SeatPacket(posix::SeatKeys, keys);
}

Outcome ReadTerminal(Seat& seat) {
    uint8_t bytes[512];
    ssize_t got = read(seat.tty, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) return Outcome::Going;
    if (got <= 0) return Outcome::TerminalGone;
    int64_t now = posix::MonoNs();
    for (ssize_t i = 0; i < got; ++i) {
        // With "ab", Ctrl-] and "c" in one read, a and b are sent and c is dropped.
        if (bytes[i] == DetachKey) {  // what was typed before it still goes
            QueueKeys(seat);
            SendKeys(seat);
            return Outcome::Detached;
        }
        posix::DecoderFeed(seat.decoder, bytes[i], now);
    }
    QueueKeys(seat);
    return Outcome::Going;
}

// Milliseconds until a half-typed key sequence must be decided, or -1 to wait without limit. The
// added 1 rounds up: 2.5 ms left gives 3, so poll does not wake just short of the deadline and
// spin.
int TimeoutMs(const Seat& seat) {
    int64_t deadline = posix::DecoderDeadline(seat.decoder);
    if (deadline == INT64_MAX) return -1;
    return static_cast<int>(std::max<int64_t>(deadline - posix::MonoNs(), 0) / posix::NsPerMs + 1);
}

Outcome Run(Seat& seat) {
    for (;;) {
        // The terminal is read only while the door keeps up with the keys.
        bool room = seat.out.size() < MaxPending;
        pollfd fds[3] = {{seat.fd, static_cast<short>(POLLIN | (seat.out.empty() ? 0 : POLLOUT)), 0},
                         {seat.tty, static_cast<short>(room ? POLLIN : 0), 0},
                         {Term.wakeRead, POLLIN, 0}};
        int ready = poll(fds, 3, TimeoutMs(seat));
        if (ready < 0 && errno != EINTR) return Outcome::TerminalGone;
        char drain[64];
        while (read(Term.wakeRead, drain, sizeof drain) > 0) {}
        if (Stop) return Outcome::Stopped;
        if (Resized) {
            Resized = 0;
            Resize(seat);
        }
        if (fds[0].revents) {
            if (Outcome outcome = ReadDoor(seat); outcome != Outcome::Going) return outcome;
        }
        if (fds[1].revents) {
            if (Outcome outcome = ReadTerminal(seat); outcome != Outcome::Going) return outcome;
        }
        posix::DecoderExpire(seat.decoder, posix::MonoNs());
        QueueKeys(seat);
        SendKeys(seat);
    }
}

// Before the terminal is taken: the first answer, or why there is none.
Outcome FirstAnswer(Seat& seat) {
    if (Outcome outcome = Parse(seat); outcome != Outcome::Going || seat.framed) return outcome;
    for (;;) {
        pollfd p{seat.fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return Outcome::DoorGone;
        if (Stop) return Outcome::Stopped;
        Outcome outcome = ReadDoor(seat);
        if (outcome != Outcome::Going) return outcome;
        if (seat.framed) return Outcome::Going;
    }
}

int Report(const Seat& seat, Outcome outcome) {
    const char* name = seat.name.c_str();
    switch (outcome) {
    case Outcome::Detached:
        std::printf("morvan-watch: left %s; the door goes on\n", name);
        return 0;
    case Outcome::DoorEnded:
        if (seat.bye.empty()) std::printf("morvan-watch: the door on %s ended\n", name);
        else std::printf("morvan-watch: the door on %s ended (%s)\n", name, seat.bye.c_str());
        return 0;
    case Outcome::DoorGone:
        std::fprintf(stderr, "morvan-watch: %s: %s\n", name,
                     seat.bye.empty() ? "the door closed the connection" : seat.bye.c_str());
        return 1;
    case Outcome::Stopped:
    case Outcome::TerminalGone:
    case Outcome::Going:
        return 0;
    }
    return 0;
}

// At the door on seat.fd, once it answered: its screen on this terminal
// until one of them ends or the sysop leaves.
int SitAt(Seat& seat) {
    Outcome outcome = FirstAnswer(seat);
    if (outcome == Outcome::Going) {
        if (!TakeTerminal(seat)) {
            std::fprintf(stderr, "morvan-watch: this terminal cannot show the door\n");
            return 1;
        }
        posix::DrawFrame();
        ShowRole(seat);
        outcome = Run(seat);
        GiveBack(seat);
    }
    close(seat.fd);
    return Report(seat, outcome);
}

}  // namespace

int AttachTo(const std::string& name) {
    Seat seat;
    seat.name = name;
    std::string error;
    seat.fd = posix::SeatConnect(name, error);
    if (seat.fd < 0) {
        std::fprintf(stderr, "morvan-watch: %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    Signals();
    std::string hello = posix::SeatPacket(posix::SeatHello, std::string(1, char(posix::SeatSit)));
    // A door that refused us may have closed already: its answer says why.
    ssize_t sent = send(seat.fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    (void)sent;
    std::printf("morvan-watch: sitting down at %s (Ctrl-] leaves)...\n", name.c_str());
    std::fflush(stdout);
    return SitAt(seat);
}

int AttachNext(const std::string& node) {
    Seat seat;
    seat.name = node;
    Signals();
    std::string error;
    seat.fd = AwaitNextDoor(node, Term.wakeRead, Stop, seat.in, error);
    if (seat.fd >= 0) return SitAt(seat);
    if (!error.empty()) {
        std::fprintf(stderr, "morvan-watch: %s\n", error.c_str());
        return 1;
    }
    std::printf("morvan-watch: no longer waiting for node %s\n", node.c_str());
    return 0;
}

}  // namespace morvan
