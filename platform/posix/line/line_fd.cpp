// Sockets and pipes the BBS handed over already open (fd:0 is standard
// input and output): their settings are the BBS's and stay so; a socket is
// hung up by shutting it down; carrier is lost when the peer closes. Their
// flags are shared with the BBS, so nothing here makes them non-blocking:
// a socket is asked per call, a pipe through poll() first.
#include "platform/posix/line/line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace morvan {

namespace posix {

namespace {

// A write after POLLOUT no larger than this never blocks on a pipe.
constexpr size_t SafeChunk = 512;
constexpr size_t PurgeLimit = 65536;

short Ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 ? p.revents : 0;
}

// Nothing to do now (0), or the other side is gone (-1).
ssize_t NotReady(short events) { return (events & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0; }

void KeepSettings(Line& line, const LineSetup&) { line.modemLines = ModemLinesPresent(line.readFd); }

void DiscardWaiting(Line& line) {
    uint8_t discard[4096];
    for (size_t total = 0; total < PurgeLimit;) {
        ssize_t got = line.ops->read(line, discard, sizeof discard);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
}

void LeaveOpen(Line&) {}  // the descriptor stays the BBS's

ssize_t SocketRead(Line& line, uint8_t* bytes, size_t size) {
    return ReadResult(recv(line.readFd, bytes, size, MSG_DONTWAIT));
}

ssize_t SocketWrite(Line& line, const uint8_t* bytes, size_t size) {
    return WriteResult(send(line.writeFd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL));
}

void SocketSetDtr(Line& line, bool on) {
    if (on) return;
    shutdown(line.readFd, SHUT_RDWR);
    line.gone = true;
}

ssize_t PipeRead(Line& line, uint8_t* bytes, size_t size) {
    short events = Ready(line.readFd, POLLIN);
    if (events & POLLIN) return ReadResult(read(line.readFd, bytes, size));
    return NotReady(events);
}

ssize_t PipeWrite(Line& line, const uint8_t* bytes, size_t size) {
    short events = Ready(line.writeFd, POLLOUT);
    if (events & POLLOUT) return WriteResult(write(line.writeFd, bytes, std::min(size, SafeChunk)));
    return NotReady(events);
}

}  // namespace

const LineOps SocketLineOps = {KeepSettings, SocketRead, SocketWrite, SocketSetDtr, DiscardWaiting, LeaveOpen};
const LineOps PipeLineOps = {KeepSettings, PipeRead, PipeWrite, SetDtrWhereModemLines, DiscardWaiting, LeaveOpen};

}  // namespace posix

}  // namespace morvan
