// The door's side of a headless node's seat. Every descriptor here is
// non-blocking and every watcher has a bounded output buffer: a watcher that
// reads slowly misses frames and gets the whole page again once it has room,
// so no watcher can stall the door. Only the door's own user or root may
// connect, checked on every connection; the caller's line never reaches
// any of this.
#include "platform/posix/seat/seat.h"

#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/video.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace posix {

namespace {

constexpr int MaxWatchers = 8;
constexpr int64_t FrameNs = 1000000000 / 30;
constexpr size_t FrameBytes = SeatHeader + TextPageBytes + 2;
constexpr size_t MaxOutput = 3 * FrameBytes;  // beyond this a frame waits
constexpr int64_t PromptFreshNs = 300 * NsPerMs;  // the line input asks every tick
constexpr int64_t WaitFreshNs = 1000 * NsPerMs;
// A door polling in a loop looks at its watchers this often at most; its
// waits see them at once through their own poll.
constexpr int64_t PumpGapNs = 10 * NsPerMs;

struct Watcher {
    int fd = -1;
    std::string in, out;
    bool sitting = false;   // said hello as a watcher
    bool closing = false;   // close once the output is gone
    bool behind = false;    // missed a frame: send the page when there is room
    bool shelled = false;   // runs the sysop's shell: no frames until it is back
    uint64_t accepted = 0;  // order of arrival
};

enum class SeatState { NotYet, Offered, Off };

SeatState Seat = SeatState::NotYet;
int ListenFd = -1;
std::string Path;
char AsyncPath[sizeof(sockaddr_un::sun_path)] = {};
dev_t SocketDevice = 0;  // the socket file this door bound, to remove only that
ino_t SocketInode = 0;
std::array<Watcher, MaxWatchers> Watchers;
int Holder = -1;  // index of the watcher with the keyboard
int ShellHolder = -1;  // the watcher whose shell the door waits for
std::string ShellFailure;
bool CommandRuns = false;
uint8_t Shadow[TextPageBytes];
VideoCursor ShadowCursor;
bool ShadowValid = false;
int64_t LastFrame = INT64_MIN / 2;
int64_t PromptAt = INT64_MIN / 2;
int64_t WaitAt = INT64_MIN / 2;
int64_t LastPump = INT64_MIN / 2;
uint64_t Arrivals = 0;

// Sitting at the screen, not away in the sysop's shell.
bool Looking(const Watcher& w) { return w.fd >= 0 && w.sitting && !w.shelled; }

bool PageChanged() {
    return !ShadowValid || std::memcmp(Shadow, TextPage, sizeof Shadow) != 0 ||
           ShadowCursor.row0 != HardwareCursor.row0 || ShadowCursor.col0 != HardwareCursor.col0;
}

std::string FramePacket() {
    std::string payload(reinterpret_cast<const char*>(TextPage), TextPageBytes);
    payload.push_back(static_cast<char>(HardwareCursor.row0));
    payload.push_back(static_cast<char>(HardwareCursor.col0));
    return SeatPacket(SeatFrame, payload);
}

void Drop(int index) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    if (w.fd >= 0) close(w.fd);
    w = Watcher{};
    if (Holder == index) Holder = -1;
    if (ShellHolder == index) ShellHolder = -1;  // gone: nothing to wait for
}

void Flush(Watcher& w) {
    while (!w.out.empty()) {
        ssize_t put = send(w.fd, w.out.data(), w.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            w.out.erase(0, static_cast<size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        w.closing = true;  // gone: nothing more can reach it
        w.out.clear();
        return;
    }
}

// A frame goes only where it fits; a watcher without room is behind.
void Offer(Watcher& w, const std::string& frame) {
    if (w.out.size() + frame.size() > MaxOutput) {
        w.behind = true;
        return;
    }
    w.out += frame;
    w.behind = false;
}

void SendFrames(bool force) {
    if (SeatWatchers() == 0) return;  // a newcomer gets its page with its role
    int64_t now = MonoNs();
    bool changed = PageChanged();
    bool anyBehind = false;
    for (const Watcher& w : Watchers) anyBehind |= Looking(w) && w.behind;
    if (!changed && !anyBehind && !force) return;
    if (!force && now - LastFrame < FrameNs) return;
    std::string frame = FramePacket();
    for (Watcher& w : Watchers)
        if (Looking(w) && !w.closing && (changed || w.behind || force)) Offer(w, frame);
    std::memcpy(Shadow, TextPage, sizeof Shadow);
    ShadowCursor = HardwareCursor;
    ShadowValid = true;
    LastFrame = now;
}

std::string Doing(const CallView& view) {
    if (!view.doing.empty()) return view.doing;
    if (CommandRuns) return "running a batch file";
    int64_t now = MonoNs();
    if (now - PromptAt < PromptFreshNs && Holder >= 0) return "at the prompt";
    if (now - WaitAt < WaitFreshNs) return "waiting for a key";
    return "running";
}

// A field as the listing carries it: its tabs would split it, and the
// whole answer must fit in one message.
std::string Field(std::string text) {
    if (text.size() > SeatFieldLargest) text.resize(SeatFieldLargest);
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

std::string InfoText() {
    CallView view;
    CallViewNow(view);
    std::string minutes = std::to_string(view.minutesLeft);
    std::string watchers = std::to_string(SeatWatchers());
    return Field(view.caller) + "\t" + Field(view.line) + "\t" + minutes + "\t" + Field(Doing(view)) +
           "\t" + watchers;
}

void SendRole(int index) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    std::string role(1, static_cast<char>(Holder == index ? SeatHolds : SeatLooks));
    w.out += SeatPacket(SeatRole, role);
}

// False when the peer breaks the exchange: a hello comes once.
bool Hello(int index, const std::string& payload) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    if (w.sitting || w.closing) return false;
    if (payload == std::string(1, static_cast<char>(SeatList))) {
        w.out += SeatPacket(SeatInfo, InfoText());
        w.closing = true;
        return true;
    }
    w.sitting = true;
    if (Holder < 0) Holder = index;
    SendRole(index);
    w.out += FramePacket();
    return true;
}

// Keys from whoever holds the keyboard; a watcher who types while nobody
// holds it takes it.
bool Keys(int index, const std::string& payload) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    if (!w.sitting) return false;
    if (Holder < 0) {
        Holder = index;
        SendRole(index);
    }
    if (Holder != index || CommandRuns) return false;
    bool any = false;
    for (size_t i = 0; i + 3 <= payload.size(); i += 3) {
        auto low = static_cast<uint8_t>(payload[i]), high = static_cast<uint8_t>(payload[i + 1]);
        auto code = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        KeyboardInject(DecodedKey{code, payload[i + 2] != 0});
        any = true;
    }
    return any;
}

// Back from the shell: its terminal shows what the shell left, so it gets
// the whole page again.
bool ShellDone(int index, const std::string& payload) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    if (!w.shelled) return false;
    w.shelled = false;
    w.behind = true;
    if (ShellHolder != index) return false;
    ShellHolder = -1;
    ShellFailure = payload;
    return true;
}

// What the peer has sent; true when it has gone (its end closed or failed).
bool Receive(Watcher& w) {
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            w.in.append(buffer, static_cast<size_t>(got));
            if (w.in.size() > 4 * SeatLargestPayload) return false;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// True when keys came or the keyboard may have gone. What a peer sent
// before it left counts: the keys typed just before leaving, a lister's
// hello from one that shut its end at once (it still gets its answer).
bool Read(int index) {
    Watcher& w = Watchers[static_cast<size_t>(index)];
    bool gone = Receive(w);
    bool keys = false;
    uint8_t type = 0;
    std::string payload;
    bool broken = false;
    while (!broken && SeatTake(w.in, type, payload, broken)) {
        if (type == SeatHello) broken = !Hello(index, payload);
        else if (type == SeatKeys) keys |= Keys(index, payload);
        else if (type == SeatShellDone) keys |= ShellDone(index, payload);
    }
    if (gone && !broken) Flush(w);
    if (gone || broken) Drop(index);
    return keys || gone || broken;
}

void Refuse(int fd, std::string_view why) {
    std::string packet = SeatPacket(SeatRefused, why);
    ssize_t ignored = send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    close(fd);
}

// An empty slot, else that of the oldest connection still silent: a peer
// that never says hello must not keep the sysop out. -1 when every slot
// is a watcher's.
int FreeSlot() {
    int silent = -1;
    for (int i = 0; i < MaxWatchers; ++i) {
        const Watcher& w = Watchers[static_cast<size_t>(i)];
        if (w.fd < 0) return i;
        bool older = silent < 0 || w.accepted < Watchers[static_cast<size_t>(silent)].accepted;
        if (!w.sitting && !w.closing && older) silent = i;
    }
    if (silent >= 0) Drop(silent);
    return silent;
}

void Accept() {
    for (;;) {
        int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!SeatPeerAllowed(fd)) {
            Refuse(fd, "this door belongs to another user");
            continue;
        }
        int free = FreeSlot();
        if (free < 0) {
            Refuse(fd, "too many watchers");
            continue;
        }
        Watchers[static_cast<size_t>(free)].fd = fd;
        Watchers[static_cast<size_t>(free)].accepted = ++Arrivals;
        Read(free);  // its hello is usually there already
    }
}

// The directory holds the seats of one user: it must be that user's and
// closed to everyone else, or another user could put a socket in its place.
bool DirectoryUsable(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        MachineReport("seat directory " + dir + ": " + std::strerror(errno) + "; no seat offered");
        return false;
    }
    uid_t owner = 0;
    std::string why;
    if (!SeatDirectoryOwner(dir, owner, why) || owner != geteuid()) {
        MachineReport("seat directory " + dir +
                      " is not this user's own directory closed to others; no seat offered");
        return false;
    }
    return true;
}

bool PeerIs(int fd, uid_t owner) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == owner || peer.uid == 0;
}

// Whether a door still listens at address. Asked without waiting: a live
// door too busy to take the connection at once (stopped, say) must not
// hold this one up, and is live all the same. Only a refusal is a death.
bool Listening(const sockaddr* address, socklen_t size) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;
    bool refused = connect(probe, address, size) != 0 && errno == ECONNREFUSED;
    close(probe);
    return !refused;
}

// False when path is too long for a socket's address.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Binds path; a socket left by a door that died (nobody answers) is
// replaced, a live one is not.
int BindAt(const std::string& path) {
    sockaddr_un address;
    if (!SocketAddress(path, address)) return -1;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        mode_t old = umask(0177);
        int bound = bind(fd, raw, sizeof address);
        umask(old);
        if (bound == 0 && chmod(path.c_str(), 0600) == 0 && listen(fd, MaxWatchers) == 0) return fd;
        int error = errno;
        close(fd);
        if (error != EADDRINUSE || attempt > 0) return -1;
        struct stat st{};
        if (Listening(raw, sizeof address) || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            return -1;
        unlink(path.c_str());
    }
    return -1;
}

// Removes path if it is still this door's socket, not another door's bound
// there since; safe in a signal handler.
void RemoveOwn(const char* path) {
    struct stat st{};
    if (lstat(path, &st) == 0 && st.st_dev == SocketDevice && st.st_ino == SocketInode) unlink(path);
}

void TryOffer() {
    CallView view;
    if (!ConsoleDecided() || ConsoleActive() || !CallViewNow(view)) return;
    Seat = SeatState::Off;  // one try: a door that cannot offer one runs on
    std::string dir = SeatDirectory();
    if (!DirectoryUsable(dir)) return;
    std::string pid = std::to_string(getpid());
    std::string name = view.node > 0 ? std::to_string(view.node) : pid;
    ListenFd = BindAt(dir + "/" + name);
    if (ListenFd < 0 && name != pid) ListenFd = BindAt(dir + "/" + (name = pid));  // node taken
    if (ListenFd < 0) {
        MachineReport("seat " + dir + "/" + name + ": " + std::strerror(errno) + "; no seat offered");
        return;
    }
    Path = dir + "/" + name;
    struct stat st{};
    if (lstat(Path.c_str(), &st) == 0) {
        SocketDevice = st.st_dev;
        SocketInode = st.st_ino;
    }
    std::memcpy(AsyncPath, Path.c_str(), Path.size() + 1);
    Seat = SeatState::Offered;
}

}  // namespace

std::string SeatPacket(uint8_t type, std::string_view payload) {
    std::string packet;
    packet.push_back(static_cast<char>(type));
    packet.push_back(static_cast<char>(payload.size() & 0xFF));
    packet.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
    packet.append(payload);
    return packet;
}

std::string SeatKey(int16_t code, bool alt) {
    auto bits = static_cast<uint16_t>(code);
    return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8), static_cast<char>(alt ? 1 : 0)};
}

bool SeatTake(std::string& buffer, uint8_t& type, std::string& payload, bool& broken) {
    if (buffer.size() < SeatHeader) return false;
    size_t length = static_cast<uint8_t>(buffer[1]) | static_cast<size_t>(static_cast<uint8_t>(buffer[2])) << 8;
    if (length > SeatLargestPayload) {
        broken = true;
        return false;
    }
    if (buffer.size() < SeatHeader + length) return false;
    type = static_cast<uint8_t>(buffer[0]);
    payload.assign(buffer, SeatHeader, length);
    buffer.erase(0, SeatHeader + length);
    return true;
}

std::string SeatDirectory() {
    if (const char* dir = std::getenv("MORVAN_SEAT_DIR"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/morvan";
    return "/tmp/morvan-" + std::to_string(geteuid());
}

bool SeatPeerAllowed(int fd) { return PeerIs(fd, geteuid()); }

bool SeatPlainName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

bool SeatDirectoryOwner(const std::string& dir, uid_t& owner, std::string& why) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || (st.st_mode & 022) != 0) {
        why = dir + " is not a directory closed to others";
        return false;
    }
    owner = st.st_uid;
    return true;
}

int SeatConnect(const std::string& name, std::string& error) {
    if (!SeatPlainName(name)) {
        error = "not a door's name";
        return -1;
    }
    std::string dir = SeatDirectory();
    uid_t owner = 0;
    if (!SeatDirectoryOwner(dir, owner, error)) return -1;
    if (owner != geteuid() && geteuid() != 0) {
        error = dir + " belongs to another user";
        return -1;
    }
    std::string path = dir + "/" + name;
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        error = "path too long";
        return -1;
    }
    // Without waiting: a door too busy to take the connection (stopped, say)
    // must not hang the watcher.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno == ENOENT ? "no door named " + name : std::string(std::strerror(errno));
        if (errno == ECONNREFUSED) error = "refused: nobody answers";
        if (errno == EAGAIN) error = "busy: the door takes no connection now";
        if (fd >= 0) close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!PeerIs(fd, owner)) {
        close(fd);
        error = "the seat is not a door of " + dir + "'s owner";
        return -1;
    }
    return fd;
}

bool SeatPump(bool urgent, int64_t nowNs) {
    int64_t now = nowNs != 0 ? nowNs : MonoNs();
    if (!urgent && now - LastPump < PumpGapNs) return false;
    LastPump = now;
    if (Seat == SeatState::NotYet) TryOffer();
    if (Seat != SeatState::Offered) return false;
    // One look at every descriptor, so that a door polling in a loop pays a
    // single system call here while nothing happens.
    pollfd fds[1 + MaxWatchers];
    int index[1 + MaxWatchers];
    nfds_t count = 0;
    fds[count++] = {ListenFd, POLLIN, 0};
    for (int i = 0; i < MaxWatchers; ++i) {
        if (Watchers[static_cast<size_t>(i)].fd < 0) continue;
        index[count] = i;
        fds[count++] = {Watchers[static_cast<size_t>(i)].fd, POLLIN, 0};
    }
    bool input = false;
    if (poll(fds, count, 0) > 0) {
        for (nfds_t n = 1; n < count; ++n)
            if (fds[n].revents != 0) input |= Read(index[n]);
        if (fds[0].revents & POLLIN) Accept();
    }
    // Room made first, so that a watcher that has caught up gets the page.
    for (Watcher& w : Watchers)
        if (w.fd >= 0 && !w.out.empty()) Flush(w);
    SendFrames(false);
    for (int i = 0; i < MaxWatchers; ++i) {
        Watcher& w = Watchers[static_cast<size_t>(i)];
        if (w.fd < 0) continue;
        if (!w.out.empty()) Flush(w);
        if (w.closing && w.out.empty()) {
            input |= Holder == i;
            Drop(i);
        }
    }
    return input;
}

bool SeatWaited(const pollfd* fds, int count) {
    WaitAt = MonoNs();
    bool events = false;
    for (int i = 0; i < count; ++i) events |= fds[i].revents != 0;
    if (!events && SeatDue() > WaitAt) return false;
    return SeatPump(true);
}

int SeatPollFds(pollfd* fds, int room) {
    if (Seat != SeatState::Offered || room <= 0) return 0;
    int count = 0;
    fds[count++] = {ListenFd, POLLIN, 0};
    for (const Watcher& w : Watchers) {
        if (w.fd < 0 || count >= room) continue;
        fds[count++] = {w.fd, static_cast<short>(POLLIN | (w.out.empty() ? 0 : POLLOUT)), 0};
    }
    return count;
}

int64_t SeatDue() {
    if (Seat != SeatState::Offered) return INT64_MAX;
    bool wanted = false, behind = false;
    for (const Watcher& w : Watchers) {
        wanted |= Looking(w);
        // One still full is woken for by its descriptor, not by the clock.
        behind |= Looking(w) && w.behind && w.out.size() + FrameBytes <= MaxOutput;
    }
    if (!wanted || (!behind && !PageChanged())) return INT64_MAX;
    return LastFrame + FrameNs;
}

bool SeatKeyboardHeld() {
    SeatPump(true);
    return Holder >= 0;
}

void SeatPromptAsked() { PromptAt = MonoNs(); }

int SeatWatchers() {
    int count = 0;
    for (const Watcher& w : Watchers) count += w.fd >= 0 && w.sitting;
    return count;
}

std::string SeatPath() { return Seat == SeatState::Offered ? Path : std::string(); }

void SeatClose(std::string_view why) {
    if (Seat != SeatState::Offered) return;
    SendFrames(true);
    for (int i = 0; i < MaxWatchers; ++i) {
        Watcher& w = Watchers[static_cast<size_t>(i)];
        if (w.fd < 0) continue;
        if (w.sitting) w.out += SeatPacket(SeatBye, why);
        Flush(w);
        Drop(i);
    }
    close(ListenFd);
    ListenFd = -1;
    RemoveOwn(Path.c_str());
    AsyncPath[0] = '\0';
    Seat = SeatState::Off;
}

bool SeatShellStart() {
    SeatPump(true);
    if (Seat != SeatState::Offered || Holder < 0) return false;
    Watcher& w = Watchers[static_cast<size_t>(Holder)];
    // The page first, whatever the watcher's backlog: the shell starts
    // where this page has the cursor.
    w.out += FramePacket();
    w.out += SeatPacket(SeatShell, "");
    w.shelled = true;
    w.behind = false;
    ShellHolder = Holder;
    ShellFailure.clear();
    Flush(w);
    return true;
}

bool SeatShellRunning() { return ShellHolder >= 0; }

std::string SeatShellFailure() { return ShellFailure; }

void SeatShellAbandon() { ShellHolder = -1; }

void SeatCommandRuns(bool running) { CommandRuns = running; }

void SeatRemoveAsync() {
    if (AsyncPath[0] != '\0') RemoveOwn(AsyncPath);
}

}  // namespace posix
