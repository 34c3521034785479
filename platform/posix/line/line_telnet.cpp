// A socket that speaks telnet: the socket's own operations with the telnet
// filter between them and the door. What the door reads is data only, and
// every FFh it sends goes out as IAC IAC. A byte counts as sent only when
// all of its form on the wire has gone, so a send the socket cuts short is
// taken up again where it stopped.
#include "platform/posix/line/line.h"

#include "platform/posix/line/telnet.h"

#include <algorithm>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

// Bytes of the door's text encoded per write: the encoding is redone for
// what the socket did not take, so it stays small.
constexpr size_t WriteChunk = 16384;

// The filter of the call's telnet socket, afresh at each setup: where its
// decoder stands, and a door FFh whose second IAC has not gone out yet (the
// byte counts as sent only once both have). It answers no negotiation, so
// nothing goes to the peer but the door's own bytes.
struct TelnetFilter {
    TelnetState decoder;
    bool iacHalfSent = false;
    std::string decoded, encoded;  // reused, so no allocation per call
};
TelnetFilter Filter;

void Decode(const uint8_t* bytes, size_t size, std::string& out) {
    TelnetDecode(Filter.decoder, bytes, size, out);
}

ssize_t TelnetRead(Line& line, uint8_t* bytes, size_t size) {
    return ReadFiltered(line, bytes, size, SocketLineOps.read, Decode, Filter.decoded);
}

ssize_t TelnetWrite(Line& line, const uint8_t* bytes, size_t size) {
    if (Filter.iacHalfSent) {
        const uint8_t second = TelnetIac;
        ssize_t put = SocketLineOps.write(line, &second, 1);
        if (put <= 0) return put;
        Filter.iacHalfSent = false;
        if (size > 0 && bytes[0] == TelnetIac) return 1;  // the byte that was cut short
    }
    const size_t chunk = std::min(size, WriteChunk);
    Filter.encoded.clear();
    TelnetEncode(std::string_view(reinterpret_cast<const char*>(bytes), chunk), Filter.encoded);
    const auto* wire = reinterpret_cast<const uint8_t*>(Filter.encoded.data());
    ssize_t put = SocketLineOps.write(line, wire, Filter.encoded.size());
    if (put <= 0) return put;
    return static_cast<ssize_t>(TelnetBytesCarried(bytes, chunk, static_cast<size_t>(put), Filter.iacHalfSent));
}

// The rest is the socket's: its settings, its hang-up, its close. A purge
// reads through the filter above, so a command cut by it is still known.
void TelnetSetup(Line& line, const LineSetup& setup) {
    Filter = TelnetFilter{};
    SocketLineOps.setup(line, setup);
}
void TelnetSetDtr(Line& line, bool on) { SocketLineOps.setDtr(line, on); }
void TelnetPurge(Line& line) { SocketLineOps.purge(line); }
void TelnetClose(Line& line) { SocketLineOps.close(line); }

}  // namespace

size_t TelnetBytesCarried(const uint8_t* bytes, size_t size, size_t put, bool& halfSent) {
    halfSent = false;
    if (!std::memchr(bytes, TelnetIac, size)) return put;
    size_t taken = 0, wire = 0;
    while (taken < size) {
        const size_t width = bytes[taken] == TelnetIac ? 2 : 1;
        if (wire + width > put) break;
        wire += width;
        ++taken;
    }
    halfSent = wire < put;
    return taken;
}

bool TelnetIacHalfSent(const Line& line) { return line.ops == &TelnetLineOps && Filter.iacHalfSent; }

const LineOps TelnetLineOps = {TelnetSetup, TelnetRead, TelnetWrite, TelnetSetDtr, TelnetPurge, TelnetClose};

}  // namespace posix

}  // namespace morvan
