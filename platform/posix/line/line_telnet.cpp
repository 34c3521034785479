// A socket that speaks telnet: the socket's own operations with the telnet
// filter between them and the door. What the door reads is data only, and
// every FFh it sends goes out as IAC IAC. A byte counts as sent only when
// all of its form on the wire has gone, so a send the socket cuts short is
// taken up again where it stopped.
#include "platform/posix/line/line.h"

#include <algorithm>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

constexpr uint8_t Iac = 0xFF;
// Bytes of the door's text encoded per write: the encoding is redone for
// what the socket did not take, so it stays small.
constexpr size_t WriteChunk = 16384;
// Reads that gave only commands, before the door is let go on with nothing.
constexpr int CommandOnlyReads = 64;

std::string Decoded, Replies, Encoded;  // reused, so no allocation per call

// What the filter owes the peer goes before anything else; false while
// some of it is still waiting for the socket.
bool PayOwed(Line& line) {
    while (!line.telnetOwed.empty()) {
        const auto* owed = reinterpret_cast<const uint8_t*>(line.telnetOwed.data());
        ssize_t put = SocketLineOps.write(line, owed, line.telnetOwed.size());
        if (put <= 0) return false;
        line.telnetOwed.erase(0, static_cast<size_t>(put));
    }
    return true;
}

void Owe(Line& line, const std::string& bytes) {
    line.telnetOwed += bytes;
    PayOwed(line);
}

ssize_t TelnetRead(Line& line, uint8_t* bytes, size_t size) {
    PayOwed(line);
    for (int read = 0; read < CommandOnlyReads; ++read) {
        ssize_t got = SocketLineOps.read(line, bytes, size);
        if (got <= 0) return got;
        Decoded.clear();
        Replies.clear();
        TelnetDecode(line.telnet, bytes, static_cast<size_t>(got), Decoded, Replies);
        if (!Replies.empty()) Owe(line, Replies);
        // Never more than was read: every data byte takes a byte or more.
        if (!Decoded.empty()) {
            std::memcpy(bytes, Decoded.data(), Decoded.size());
            return static_cast<ssize_t>(Decoded.size());
        }
    }
    return 0;
}

ssize_t TelnetWrite(Line& line, const uint8_t* bytes, size_t size) {
    if (!PayOwed(line)) return 0;
    if (line.iacHalfSent) {
        const uint8_t second = Iac;
        ssize_t put = SocketLineOps.write(line, &second, 1);
        if (put <= 0) return put;
        line.iacHalfSent = false;
        if (size > 0 && bytes[0] == Iac) return 1;  // the byte that was cut short
    }
    const size_t chunk = std::min(size, WriteChunk);
    Encoded.clear();
    TelnetEncode(std::string_view(reinterpret_cast<const char*>(bytes), chunk), Encoded);
    const auto* wire = reinterpret_cast<const uint8_t*>(Encoded.data());
    ssize_t put = SocketLineOps.write(line, wire, Encoded.size());
    if (put <= 0) return put;
    return static_cast<ssize_t>(TelnetBytesCarried(bytes, chunk, static_cast<size_t>(put), line.iacHalfSent));
}

// The rest is the socket's: its settings, its hang-up, its close. A purge
// reads through the filter above, so a command cut by it is still known.
void TelnetSetup(Line& line, const LineSetup& setup) { SocketLineOps.setup(line, setup); }
void TelnetSetDtr(Line& line, bool on) { SocketLineOps.setDtr(line, on); }
void TelnetPurge(Line& line) { SocketLineOps.purge(line); }
void TelnetClose(Line& line) { SocketLineOps.close(line); }

}  // namespace

size_t TelnetBytesCarried(const uint8_t* bytes, size_t size, size_t put, bool& halfSent) {
    halfSent = false;
    if (!std::memchr(bytes, Iac, size)) return put;
    size_t taken = 0, wire = 0;
    while (taken < size) {
        const size_t width = bytes[taken] == Iac ? 2 : 1;
        if (wire + width > put) break;
        wire += width;
        ++taken;
    }
    halfSent = wire < put;
    return taken;
}

const LineOps TelnetLineOps = {TelnetSetup, TelnetRead, TelnetWrite, TelnetSetDtr, TelnetPurge, TelnetClose};

}  // namespace posix

}  // namespace morvan
