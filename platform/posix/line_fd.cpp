// A descriptor the BBS handed over already open (fd:0 is standard input
// and output), playing the FOSSIL driver: its settings are the BBS's and
// stay so; a socket is hung up by shutting it down; carrier is lost when
// the peer closes. Its flags are shared with the BBS, so nothing here
// makes it non-blocking: every read and write asks poll() first.
#include "platform/posix/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace posix {

namespace {

// A write after POLLOUT no larger than this never blocks on a pipe.
constexpr size_t SafeChunk = 512;
constexpr size_t PurgeLimit = 65536;

bool ParseDescriptor(const std::string& text, int& fd) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    fd = std::atoi(text.c_str());
    return true;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

short Ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 ? p.revents : 0;
}

bool FdOpen(Line& line, const std::string& setting, std::string& error) {
    int fd = -1;
    if (!ParseDescriptor(setting.substr(3), fd)) {
        error = "not a descriptor number";
        return false;
    }
    line.readFd = fd;
    line.writeFd = fd == 0 ? 1 : fd;
    if (!IsOpen(line.readFd) || !IsOpen(line.writeFd)) {
        error = "descriptor not open";
        return false;
    }
    struct stat st{};
    line.socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    return true;
}

void FdSetup(Line& line, const LineSetup&) { line.modemLines = ModemLinesPresent(line.readFd); }

ssize_t FdRead(Line& line, uint8_t* bytes, size_t size) {
    if (line.socket) return ReadResult(recv(line.readFd, bytes, size, MSG_DONTWAIT));
    short events = Ready(line.readFd, POLLIN);
    if (events & POLLIN) return ReadResult(read(line.readFd, bytes, size));
    return (events & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
}

ssize_t FdWrite(Line& line, const uint8_t* bytes, size_t size) {
    if (line.socket)
        return WriteResult(send(line.writeFd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL));
    short events = Ready(line.writeFd, POLLOUT);
    if (events & POLLOUT) return WriteResult(write(line.writeFd, bytes, std::min(size, SafeChunk)));
    return (events & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
}

void FdSetDtr(Line& line, bool on) {
    if (!on && line.socket) {
        shutdown(line.readFd, SHUT_RDWR);
        line.gone = true;
    } else if (line.modemLines) {
        SetModemLine(line.readFd, TIOCM_DTR, on);
    }
}

void FdPurge(Line& line) {
    uint8_t discard[4096];
    for (size_t total = 0; total < PurgeLimit;) {
        ssize_t got = FdRead(line, discard, sizeof discard);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
}

void FdClose(Line&) {}  // the descriptor stays the BBS's

}  // namespace

const LineOps FdLineOps = {FdOpen, FdSetup, FdRead, FdWrite, FdSetDtr, FdPurge, FdClose};

}  // namespace posix
