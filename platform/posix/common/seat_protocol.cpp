// The seat's messages, its names and its sockets, as the door and
// morvan-watch both use them.
#include "platform/posix/common/seat_protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

// Packs and unpacks the seat's messages, checks names and peers, and opens its Unix-domain
// sockets. SeatListen binds a path and probes whatever already holds it before replacing it.
// SeatConnect goes the other way, from a plain name through the directory check and SeatDial to a
// check of who runs the peer. The socket calls save errno across their clean-up, since their
// callers branch on it.
constexpr std::string_view NextPrefix = "next-";
constexpr int Backlog = 8;

// False with why when path is too long for a socket's address.
bool Address(const std::string& path, sockaddr_un& address, std::string& why) {
    address = sockaddr_un{};
    if (path.size() >= sizeof address.sun_path) {
        why = path + " is too long for a socket address";
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether something still listens at address. Asked without waiting: a
// live peer too busy to take the connection at once (stopped, say) must
// not hold this one up, and is live all the same. Only a refusal is a death.
bool Listening(const sockaddr_un& address) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // With no socket to ask with, the peer counts as live, so its file is not removed.
    if (probe < 0) return true;
    bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                   errno == ECONNREFUSED;
    close(probe);
    return !refused;
}

int BindOnce(const std::string& path, const sockaddr_un& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // bind creates the file under the umask, so 0177 keeps other users out from the first moment.
    // The umask belongs to the whole process and is put back at once.
    mode_t old = umask(0177);
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(old);
    if (bound == 0 && chmod(path.c_str(), 0600) == 0 && listen(fd, Backlog) == 0) return fd;
    // close may change errno, and SeatListen looks for EADDRINUSE in it.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

}  // namespace

// The length field has 16 bits and SeatTake refuses more than 8192, so the caller must keep
// payload within that. A payload of 300 bytes gets the length bytes 0x2C, 0x01.
std::string SeatPacket(uint8_t type, std::string_view payload) {
    std::string packet;
    packet.push_back(static_cast<char>(type));
    packet.push_back(static_cast<char>(payload.size() & 0xFF));
    packet.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
    packet.append(payload);
    return packet;
}

std::string SeatKey(int16_t code, bool alt) {
    // Extended keys are negative: -72 becomes 0xFFB8 and is sent as 0xB8, 0xFF.
    auto bits = static_cast<uint16_t>(code);
    return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8), static_cast<char>(alt ? 1 : 0)};
}

// buffer may hold part of a message or several, so one call takes at most one. broken is set but
// never cleared here, so the caller must start it as false.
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

bool SeatPlainName(const std::string& name) {
    // Refusing a leading dot and, below, any slash keeps a name from leading out of the seat
    // directory when SeatConnect joins the two.
    if (name.empty() || name[0] == '.' || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

std::string SeatNextName(const std::string& node) { return std::string(NextPrefix) + node; }

std::string SeatNextNode(const std::string& name) {
    // next-3 gives 3; a bare next- has no node and gives empty, as a door's name does.
    if (name.size() <= NextPrefix.size() || name.compare(0, NextPrefix.size(), NextPrefix) != 0) return {};
    return name.substr(NextPrefix.size());
}

bool SeatPeerIs(int fd, uid_t uid) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == uid || peer.uid == 0;
}

int SeatListen(const std::string& path, std::string& why) {
    sockaddr_un address;
    if (!Address(path, address, why)) return -1;
    int fd = BindOnce(path, address);
    if (fd < 0 && errno == EADDRINUSE) {
        struct stat st{};
        // Only a socket that refuses connections is unlinked; an ordinary file or a symbolic link
        // at path stays.
        if (!Listening(address) && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            unlink(path.c_str());
            fd = BindOnce(path, address);
        } else {
            // The probe and lstat may have changed errno, from which the message below is made.
            errno = EADDRINUSE;
        }
    }
    if (fd < 0) why = path + ": " + std::strerror(errno);
    return fd;
}

int SeatDial(const std::string& path, std::string& why) {
    sockaddr_un address;
    if (!Address(path, address, why)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A full backlog fails here at once with EAGAIN, which SeatConnect reports as busy.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    int error = errno;
    why = path + ": " + std::strerror(error);
    if (fd >= 0) close(fd);
    errno = error;
    return -1;
}

SeatSocketFile SeatSocketAt(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

void SeatRemoveOwn(const char* path, const SeatSocketFile& file) {
    struct stat st{};
    if (lstat(path, &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode) unlink(path);
}

int SeatConnect(const std::string& name, std::string& error) {
    if (!SeatPlainName(name)) {
        error = "not a door's name";
        errno = EINVAL;
        return -1;
    }
    std::string dir = SeatDirectory();
    uid_t owner = 0;
    if (!SeatDirectoryTrusted(dir, owner, error)) {
        errno = EACCES;  // not what its look-ups may have left there
        return -1;
    }
    int fd = SeatDial(dir + "/" + name, error);
    if (fd < 0) {
        int cause = errno;
        if (cause == ENOENT) error = "no door named " + name;
        if (cause == ECONNREFUSED) error = "refused: nobody answers";
        if (cause == EAGAIN) error = "busy: the door takes no connection now";
        errno = cause;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // owner is the directory's, as SeatDirectoryTrusted found it, and not always this user: a
    // directory named in the environment may be another's.
    if (!SeatPeerIs(fd, owner)) {
        close(fd);
        error = "the seat is not a door of " + dir + "'s owner";
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace posix

}  // namespace morvan
