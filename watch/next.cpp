// Waiting for the next door on a node: a socket of the watcher's own in
// the seat directory, which that door calls as its seat opens. The door
// seats the watcher at once and hands it the keyboard before it goes on,
// so a sysop is at the prompt however fast the door reaches it.
#include "watch/watch.h"

#include "platform/posix/common/common.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvan {

namespace {

constexpr int MaxCallers = 8;
constexpr int64_t SpeakNs = 2000 * posix::NsPerMs;  // one silent longer is dropped

struct Caller {
    int fd = -1;
    std::string in;
    int64_t since = 0;
};

// Who called: the door (it speaks first, with this watcher's role), a
// listing asking what waits here, or neither.
enum class Who { NotYet, Door, Lister, Stranger };

// The waiting socket and who is on it.
struct Waiting {
    int listenFd = -1;
    std::string path;
    posix::SeatSocketFile bound;  // to remove only that socket file
    uid_t owner = 0;  // of the seat directory: its doors run as this user or root
    std::array<Caller, MaxCallers> callers;
};

Who Identify(const Caller& caller) {
    if (caller.in.empty()) return Who::NotYet;
    if (static_cast<uint8_t>(caller.in[0]) == posix::SeatRole) return Who::Door;
    std::string buffer = caller.in, payload;
    uint8_t type = 0;
    bool broken = false;
    if (!posix::SeatTake(buffer, type, payload, broken)) return broken ? Who::Stranger : Who::NotYet;
    bool listing = type == posix::SeatHello && payload == std::string(1, char(posix::SeatList));
    return listing ? Who::Lister : Who::Stranger;
}

void HangUp(Caller& caller) {
    if (caller.fd >= 0) close(caller.fd);
    caller = Caller{};
}

// Takes the socket away again, if it is still this watcher's.
void Leave(Waiting& waiting) {
    posix::SeatRemoveOwn(waiting.path.c_str(), waiting.bound);
    close(waiting.listenFd);
    for (Caller& caller : waiting.callers)
        if (caller.fd >= 0) HangUp(caller);
}

bool Open(const std::string& node, Waiting& waiting, std::string& error) {
    std::string dir = posix::SeatDirectory();
    if (!posix::SeatDirectoryMake(dir, error) || !posix::SeatDirectoryTrusted(dir, waiting.owner, error))
        return false;
    // The socket must be one the doors' user can call; only root can give
    // it to that user.
    if (waiting.owner != geteuid() && geteuid() != 0) {
        error = dir + " belongs to " + posix::SeatUserName(waiting.owner) +
                ": only root waits for another user's doors";
        return false;
    }
    waiting.path = dir + "/" + posix::SeatNextName(node);
    waiting.listenFd = posix::SeatListen(waiting.path, error);
    if (waiting.listenFd < 0) {
        if (errno == EADDRINUSE) error = "another watcher already waits for node " + node;
        return false;
    }
    waiting.bound = posix::SeatSocketAt(waiting.path);
    if (waiting.owner != geteuid() && chown(waiting.path.c_str(), waiting.owner, static_cast<gid_t>(-1)) != 0) {
        error = waiting.path + ": cannot give it to " + posix::SeatUserName(waiting.owner);
        Leave(waiting);
        return false;
    }
    return true;
}

void Answer(Waiting& waiting) {
    for (;;) {
        int fd = accept4(waiting.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto free = std::find_if(waiting.callers.begin(), waiting.callers.end(),
                                 [](const Caller& caller) { return caller.fd < 0; });
        if (!posix::SeatPeerIs(fd, waiting.owner) || free == waiting.callers.end()) {
            close(fd);
            continue;
        }
        *free = Caller{fd, {}, posix::MonoNs()};
    }
}

// What a caller said; true when it is the door, which then is the seat.
bool Hear(Caller& caller) {
    char chunk[16384];
    ssize_t got = recv(caller.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (got <= 0) {
        HangUp(caller);
        return false;
    }
    caller.in.append(chunk, static_cast<size_t>(got));
    switch (Identify(caller)) {
    case Who::Door: return true;
    case Who::Lister: {
        std::string answer = posix::SeatPacket(posix::SeatInfo, "waiting");
        ssize_t ignored = send(caller.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)ignored;
        HangUp(caller);
        return false;
    }
    case Who::Stranger: HangUp(caller); return false;
    case Who::NotYet: return false;
    }
    return false;
}

int TimeoutMs(const Waiting& waiting) {
    int64_t first = INT64_MAX;
    for (const Caller& caller : waiting.callers)
        if (caller.fd >= 0) first = std::min(first, caller.since + SpeakNs);
    if (first == INT64_MAX) return -1;
    return static_cast<int>(std::max<int64_t>(first - posix::MonoNs(), 0) / posix::NsPerMs + 1);
}

// The door that called, or -1 once stop is set.
int Await(Waiting& waiting, int wakeFd, const volatile sig_atomic_t& stop, std::string& received) {
    for (;;) {
        pollfd fds[2 + MaxCallers] = {{waiting.listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (int i = 0; i < MaxCallers; ++i) fds[2 + i] = {waiting.callers[static_cast<size_t>(i)].fd, POLLIN, 0};
        poll(fds, 2 + MaxCallers, TimeoutMs(waiting));
        char drain[64];
        while (read(wakeFd, drain, sizeof drain) > 0) {}
        if (stop) return -1;
        for (int i = 0; i < MaxCallers; ++i) {
            Caller& caller = waiting.callers[static_cast<size_t>(i)];
            if (caller.fd < 0 || fds[2 + i].revents == 0 || !Hear(caller)) continue;
            int door = caller.fd;
            received = caller.in;
            caller = Caller{};
            fcntl(door, F_SETFL, fcntl(door, F_GETFL) & ~O_NONBLOCK);
            return door;
        }
        if (fds[0].revents & POLLIN) Answer(waiting);
        for (Caller& caller : waiting.callers)
            if (caller.fd >= 0 && posix::MonoNs() - caller.since >= SpeakNs) HangUp(caller);
    }
}

}  // namespace

int AwaitNextDoor(const std::string& node, int wakeFd, const volatile sig_atomic_t& stop,
                  std::string& received, std::string& error) {
    Waiting waiting;
    if (!Open(node, waiting, error)) return -1;
    std::printf("morvan-watch: waiting for the next door on node %s (Ctrl-C gives up)...\n", node.c_str());
    std::fflush(stdout);
    int door = Await(waiting, wakeFd, stop, received);
    Leave(waiting);
    return door;
}

}  // namespace morvan
