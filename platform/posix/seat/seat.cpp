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

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

constexpr int MaxWatchers = 8;
constexpr int64_t FrameNs = 1000000000 / 30;
constexpr size_t FrameBytes = SeatHeader + TextPageBytes + 2;
constexpr size_t MaxOutput = 3 * FrameBytes;  // beyond this a frame waits
// A door polling in a loop looks at its watchers this often at most; its
// waits see them at once through their own poll.
constexpr int64_t PumpGapNs = 10 * NsPerMs;
// Keys read ahead of the keyboard; the rest stay unread on the socket, so
// a paste waits there instead of being lost.
constexpr size_t KeysAhead = 1024 * SeatKeyBytes;
constexpr int ChunksPerRead = 8;

struct Watcher {
    int fd = -1;
    std::string in, out;
    bool sitting = false;   // said hello as a watcher
    bool closing = false;   // close once the output is gone
    bool behind = false;    // missed a frame: send the page when there is room
    bool shelled = false;   // runs the sysop's shell: no frames until it is back
    uint64_t accepted = 0;  // order of arrival
};

enum class SeatStage { NotYet, Offered, Off };

// The seat's whole state: putting it back is one assignment.
struct SeatRecord {
    SeatStage stage = SeatStage::NotYet;
    int listenFd = -1;
    std::string path;
    char asyncPath[sizeof(sockaddr_un::sun_path)] = {};
    SeatSocketFile socketFile;  // the one this door bound
    std::array<Watcher, MaxWatchers> watchers;
    int holder = -1;       // index of the watcher with the keyboard
    int shellHolder = -1;  // the watcher whose shell the door waits for
    std::string shellFailure;
    SeatActivity doing = SeatActivity::Running;  // as the door last said
    std::string keys;  // the holder's, waiting for room in the keyboard
    PageShadow shadow;  // the page as the watchers were last sent it
    int64_t lastFrame = INT64_MIN / 2;
    int64_t lastPump = INT64_MIN / 2;
    uint64_t arrivals = 0;
};

SeatRecord Seat;

Watcher& At(int index) { return Seat.watchers[static_cast<size_t>(index)]; }

// Sitting at the screen, not away in the sysop's shell.
bool Looking(const Watcher& w) { return w.fd >= 0 && w.sitting && !w.shelled; }

// The keyboard's holder is read only while its keys find room; one in the
// shell is read for its word that the shell is over.
bool Readable(int index) {
    return index != Seat.holder || Seat.keys.size() < KeysAhead || At(index).shelled;
}

short Events(int index) {
    const Watcher& w = At(index);
    return static_cast<short>((Readable(index) ? POLLIN : 0) | (w.out.empty() ? 0 : POLLOUT));
}

std::string FramePacket() {
    std::string payload(reinterpret_cast<const char*>(TextPage), TextPageBytes);
    payload.push_back(static_cast<char>(HardwareCursor.row0));
    payload.push_back(static_cast<char>(HardwareCursor.col0));
    return SeatPacket(SeatFrame, payload);
}

// What the keyboard has room for of the keys read ahead; true when any went.
bool Feed() {
    size_t count = std::min(KeyboardRoom(), Seat.keys.size() / SeatKeyBytes);
    for (size_t i = 0; i < count * SeatKeyBytes; i += SeatKeyBytes) {
        auto low = static_cast<uint8_t>(Seat.keys[i]), high = static_cast<uint8_t>(Seat.keys[i + 1]);
        auto code = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        KeyboardInject(DecodedKey{code, Seat.keys[i + 2] != 0});
    }
    Seat.keys.erase(0, count * SeatKeyBytes);
    return count > 0;
}

void Drop(int index) {
    Watcher& w = At(index);
    if (w.fd >= 0) close(w.fd);
    w = Watcher{};
    if (Seat.holder == index) Seat.holder = -1;
    if (Seat.shellHolder == index) Seat.shellHolder = -1;  // gone: nothing to wait for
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
    bool changed = PageChanged(Seat.shadow);
    bool anyBehind = false;
    for (const Watcher& w : Seat.watchers) anyBehind |= Looking(w) && w.behind;
    if (!changed && !anyBehind && !force) return;
    if (!force && now - Seat.lastFrame < FrameNs) return;
    std::string frame = FramePacket();
    for (Watcher& w : Seat.watchers)
        if (Looking(w) && !w.closing && (changed || w.behind || force)) Offer(w, frame);
    PageTaken(Seat.shadow);
    Seat.lastFrame = now;
}

// The door's own word (chat, shell) first; a prompt nobody can answer is
// only a wait.
std::string Doing(const CallView& view) {
    if (!view.doing.empty()) return view.doing;
    switch (Seat.doing) {
    case SeatActivity::BatchFile: return "running a batch file";
    case SeatActivity::AtPrompt: return Seat.holder >= 0 ? "at the prompt" : "waiting for a key";
    case SeatActivity::WaitingForKey: return "waiting for a key";
    case SeatActivity::Running: return "running";
    }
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
    std::string role(1, static_cast<char>(Seat.holder == index ? SeatHolds : SeatLooks));
    At(index).out += SeatPacket(SeatRole, role);
}

void SitDown(int index) {
    At(index).sitting = true;
    if (Seat.holder < 0) Seat.holder = index;
    SendRole(index);
    At(index).out += FramePacket();
}

// False when the peer breaks the exchange: a hello comes once.
bool Hello(int index, const std::string& payload) {
    Watcher& w = At(index);
    if (w.sitting || w.closing) return false;
    if (payload == std::string(1, static_cast<char>(SeatList))) {
        w.out += SeatPacket(SeatInfo, InfoText());
        w.closing = true;
        return true;
    }
    SitDown(index);
    return true;
}

// Keys from whoever holds the keyboard; a watcher who types while nobody
// holds it takes it.
bool Keys(int index, const std::string& payload) {
    if (!At(index).sitting) return false;
    if (Seat.holder < 0) {
        Seat.holder = index;
        SendRole(index);
    }
    if (Seat.holder != index || Seat.doing == SeatActivity::BatchFile) return false;
    Seat.keys.append(payload, 0, payload.size() - payload.size() % SeatKeyBytes);
    return Feed();
}

// Back from the shell: its terminal shows what the shell left, so it gets
// the whole page again.
bool ShellDone(int index, const std::string& payload) {
    Watcher& w = At(index);
    if (!w.shelled) return false;
    w.shelled = false;
    w.behind = true;
    if (Seat.shellHolder != index) return false;
    Seat.shellHolder = -1;
    Seat.shellFailure = payload;
    return true;
}

// The whole messages received so far; false when the peer broke the
// exchange. keys: keys came, or the shell is over.
bool Messages(int index, bool& keys) {
    Watcher& w = At(index);
    uint8_t type = 0;
    std::string payload;
    bool broken = false;
    while (!broken && SeatTake(w.in, type, payload, broken)) {
        if (type == SeatHello) broken = !Hello(index, payload);
        else if (type == SeatKeys) keys |= Keys(index, payload);
        else if (type == SeatShellDone) keys |= ShellDone(index, payload);
    }
    return !broken;
}

// True when keys came or the keyboard may have gone. What a peer sent
// before it left counts: the keys typed just before leaving, a lister's
// hello from one that shut its end at once (it still gets its answer).
// A peer that hung up is read to its end, however full the keyboard.
bool Read(int index, bool hungUp) {
    Watcher& w = At(index);
    bool keys = false, gone = false, whole = true;
    char buffer[4096];
    // A bounded helping per look, so that a peer that never stops sending
    // cannot hold the door here; a hung-up one has only so much left.
    for (int chunks = 0; whole && (hungUp || (Readable(index) && chunks < ChunksPerRead)); ++chunks) {
        ssize_t got = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            w.in.append(buffer, static_cast<size_t>(got));
            whole = Messages(index, keys);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        gone = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (gone && whole) Flush(w);
    if (gone || !whole) Drop(index);
    return keys || gone || !whole;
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
        const Watcher& w = At(i);
        if (w.fd < 0) return i;
        bool older = silent < 0 || w.accepted < At(silent).accepted;
        if (!w.sitting && !w.closing && older) silent = i;
    }
    if (silent >= 0) Drop(silent);
    return silent;
}

// A slot for connection fd; -1 (fd closed) when there is none.
int Seated(int fd) {
    int free = FreeSlot();
    if (free < 0) {
        Refuse(fd, "too many watchers");
        return -1;
    }
    At(free).fd = fd;
    At(free).accepted = ++Seat.arrivals;
    return free;
}

void Accept() {
    for (;;) {
        int fd = accept4(Seat.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!SeatPeerIs(fd, geteuid())) {
            Refuse(fd, "this door belongs to another user");
            continue;
        }
        if (int index = Seated(fd); index >= 0) Read(index, false);  // its hello is usually there already
    }
}

// The directory holds the seats of one user: it must be that user's and
// closed to everyone else, or another user could put a socket in its place.
bool DirectoryUsable(const std::string& dir) {
    std::string why;
    if (SeatDirectoryMake(dir, why) && SeatDirectoryOwn(dir, why)) return true;
    MachineReport("seat directory " + why + "; no seat offered");
    return false;
}

// A watcher that waits for this node's next door listens beside the seat:
// the door calls it and hands it the keyboard now, before it goes on to
// anything a sysop might want to answer.
void CallWaitingWatcher(const std::string& dir, const std::string& node) {
    std::string path = dir + "/" + SeatNextName(node), why;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    int fd = SeatDial(path, why);  // gone or busy: the door goes on without it
    if (fd < 0) return;
    if (!SeatPeerIs(fd, geteuid())) {
        close(fd);
        return;
    }
    if (int index = Seated(fd); index >= 0) {
        SitDown(index);
        Flush(At(index));
    }
}

void TryOffer() {
    CallView view;
    if (!SysopTerminalDecided() || SysopTerminalActive() || !CallViewNow(view)) return;
    Seat.stage = SeatStage::Off;  // one try: a door that cannot offer one runs on
    std::string dir = SeatDirectory();
    if (!DirectoryUsable(dir)) return;
    std::string pid = std::to_string(getpid());
    std::string node = view.node > 0 ? std::to_string(view.node) : std::string();
    std::string name = node.empty() ? pid : node, why;
    Seat.listenFd = SeatListen(dir + "/" + name, why);
    if (Seat.listenFd < 0 && name != pid) Seat.listenFd = SeatListen(dir + "/" + (name = pid), why);  // node taken
    if (Seat.listenFd < 0) {
        MachineReport("seat " + why + "; no seat offered");
        return;
    }
    Seat.path = dir + "/" + name;
    Seat.socketFile = SeatSocketAt(Seat.path);
    std::memcpy(Seat.asyncPath, Seat.path.c_str(), Seat.path.size() + 1);
    Seat.stage = SeatStage::Offered;
    if (!node.empty()) CallWaitingWatcher(dir, node);
}

}  // namespace

bool SeatPump(bool urgent, int64_t nowNs) {
    bool input = Feed();  // no system call: the keyboard may have made room
    int64_t now = nowNs != 0 ? nowNs : MonoNs();
    if (!urgent && now - Seat.lastPump < PumpGapNs) return input;
    Seat.lastPump = now;
    if (Seat.stage == SeatStage::NotYet) TryOffer();
    if (Seat.stage != SeatStage::Offered) return input;
    // One look at every descriptor, so that a door polling in a loop pays a
    // single system call here while nothing happens.
    pollfd fds[1 + MaxWatchers];
    int index[1 + MaxWatchers];
    nfds_t count = 0;
    fds[count++] = {Seat.listenFd, POLLIN, 0};
    for (int i = 0; i < MaxWatchers; ++i) {
        if (At(i).fd < 0) continue;
        index[count] = i;
        fds[count++] = {At(i).fd, static_cast<short>(Events(i) & POLLIN), 0};
    }
    if (poll(fds, count, 0) > 0) {
        for (nfds_t n = 1; n < count; ++n)
            if (fds[n].revents != 0) input |= Read(index[n], (fds[n].revents & (POLLHUP | POLLERR)) != 0);
        if (fds[0].revents & POLLIN) Accept();
    }
    // Room made first, so that a watcher that has caught up gets the page.
    for (Watcher& w : Seat.watchers)
        if (w.fd >= 0 && !w.out.empty()) Flush(w);
    SendFrames(false);
    for (int i = 0; i < MaxWatchers; ++i) {
        Watcher& w = At(i);
        if (w.fd < 0) continue;
        if (!w.out.empty()) Flush(w);
        if (w.closing && w.out.empty()) {
            input |= Seat.holder == i;
            Drop(i);
        }
    }
    return input;
}

// What the door does while its poll is served is waiting, unless it said
// more (a prompt, a batch file).
bool SeatWaited(const pollfd* fds, int count) {
    bool events = false;
    for (int i = 0; i < count; ++i) events |= fds[i].revents != 0;
    if (!events && SeatDue() > MonoNs()) return false;
    const SeatActivity doing = Seat.doing;
    if (doing == SeatActivity::Running) Seat.doing = SeatActivity::WaitingForKey;
    bool input = SeatPump(true);
    Seat.doing = doing;
    return input;
}

int SeatPollFds(pollfd* fds, int room) {
    if (Seat.stage != SeatStage::Offered || room <= 0) return 0;
    int count = 0;
    fds[count++] = {Seat.listenFd, POLLIN, 0};
    for (int i = 0; i < MaxWatchers; ++i) {
        if (At(i).fd < 0 || count >= room) continue;
        fds[count++] = {At(i).fd, Events(i), 0};
    }
    return count;
}

int64_t SeatDue() {
    if (!Seat.keys.empty() && KeyboardRoom() > 0) return 0;  // keys to hand on: now
    if (Seat.stage != SeatStage::Offered) return INT64_MAX;
    bool wanted = false, behind = false;
    for (const Watcher& w : Seat.watchers) {
        wanted |= Looking(w);
        // One still full is woken for by its descriptor, not by the clock.
        behind |= Looking(w) && w.behind && w.out.size() + FrameBytes <= MaxOutput;
    }
    if (!wanted || (!behind && !PageChanged(Seat.shadow))) return INT64_MAX;
    return Seat.lastFrame + FrameNs;
}

bool SeatKeyboardHeld() { return Seat.holder >= 0; }

void SeatDoing(SeatActivity activity) { Seat.doing = activity; }

int SeatWatchers() {
    int count = 0;
    for (const Watcher& w : Seat.watchers) count += w.fd >= 0 && w.sitting;
    return count;
}

std::string SeatPath() { return Seat.stage == SeatStage::Offered ? Seat.path : std::string(); }

void SeatClose(std::string_view why) {
    if (Seat.stage != SeatStage::Offered) return;
    SendFrames(true);
    for (int i = 0; i < MaxWatchers; ++i) {
        Watcher& w = At(i);
        if (w.fd < 0) continue;
        if (w.sitting) w.out += SeatPacket(SeatBye, why);
        Flush(w);
        Drop(i);
    }
    close(Seat.listenFd);
    Seat.listenFd = -1;
    SeatRemoveOwn(Seat.path.c_str(), Seat.socketFile);
    Seat.asyncPath[0] = '\0';
    Seat.stage = SeatStage::Off;
}

bool SeatShellStart() {
    SeatPump(true);
    if (Seat.stage != SeatStage::Offered || Seat.holder < 0) return false;
    Watcher& w = At(Seat.holder);
    // The page first, whatever the watcher's backlog: the shell starts
    // where this page has the cursor.
    w.out += FramePacket();
    w.out += SeatPacket(SeatShell, "");
    w.shelled = true;
    w.behind = false;
    Seat.shellHolder = Seat.holder;
    Seat.shellFailure.clear();
    Flush(w);
    return true;
}

bool SeatShellRunning() { return Seat.shellHolder >= 0; }

std::string SeatShellFailure() { return Seat.shellFailure; }

void SeatShellAbandon() { Seat.shellHolder = -1; }

void SeatRemoveAsync() {
    if (Seat.asyncPath[0] != '\0') SeatRemoveOwn(Seat.asyncPath, Seat.socketFile);
}

}  // namespace posix

}  // namespace morvan
