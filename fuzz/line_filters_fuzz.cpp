// libFuzzer target: any bytes through the caller's line filters (telnet,
// UTF-8 both ways), which must give the same whatever the reads or sends
// cut, never grow what they decode, and bring every byte but CR through a
// telnet round trip.
#include "platform/posix/line/charset.h"
#include "platform/posix/line/telnet.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace morvan;

namespace {

// Aborting is what makes libFuzzer record the input as a crash, so the message goes out first to
// say which rule broke.
void Fail(const char* what) {
    std::fprintf(stderr, "line filters: %s\n", what);
    std::abort();
}

// Pieces of 1 to 16 bytes, by the seed.
template <typename Feed>
void InPieces(std::string_view bytes, uint32_t seed, Feed feed) {
    while (!bytes.empty()) {
        // The unsigned arithmetic wraps, and the length comes from the upper half of the result.
        // Seed 0 becomes 12345, whose upper half is 0, for a piece of 1 byte; the next step gives
        // 13. The same seed cuts the same bytes alike, so a failure can be replayed.
        seed = seed * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(bytes.size(), 1 + (seed >> 16) % 16);
        feed(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
}

const uint8_t* Data(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

void CheckTelnet(std::string_view input, uint32_t seed) {
    posix::TelnetState whole, cut;
    std::string data, pieces;
    posix::TelnetDecode(whole, Data(input), input.size(), data);
    InPieces(input, seed, [&](std::string_view piece) {
        // One state and one output string serve all the pieces, so a command split between two of
        // them has to be carried over in the state.
        posix::TelnetDecode(cut, Data(piece), piece.size(), pieces);
    });
    if (pieces != data) Fail("telnet data depends on where the reads end");
    if (data.size() > input.size()) Fail("telnet data longer than what was read");
    std::string plain(input), sent, back;
    // CR goes before encoding, and the result is compared with this stripped copy, not with the
    // input.
    std::erase(plain, '\r');
    posix::TelnetEncode(plain, sent);
    posix::TelnetState trip;
    posix::TelnetDecode(trip, Data(sent), sent.size(), back);
    if (back != plain) Fail("a byte did not survive the telnet round trip");
}

void CheckUtf8(std::string_view input, uint32_t seed) {
    posix::Utf8Decoder whole, cut;
    std::string bytes, pieces;
    posix::Utf8ToCp437(whole, Data(input), input.size(), bytes);
    InPieces(input, seed, [&](std::string_view piece) {
        posix::Utf8ToCp437(cut, Data(piece), piece.size(), pieces);
    });
    if (pieces != bytes) Fail("UTF-8 in depends on where the reads end");
    if (bytes.size() > input.size()) Fail("more codes than bytes typed");
    for (bool avatar : {false, true}) {
        posix::Utf8Encoder wholeOut, cutOut;
        // Both encoders need the same setting, or they would differ for a reason other than the
        // cuts.
        wholeOut.avatar = cutOut.avatar = avatar;
        std::string sent, sentInPieces;
        posix::Cp437ToUtf8(wholeOut, input, sent);
        InPieces(input, seed, [&](std::string_view piece) {
            posix::Cp437ToUtf8(cutOut, piece, sentInPieces);
        });
        if (sentInPieces != sent) Fail("UTF-8 out depends on where the sends end");
        if (sent.size() > input.size() * 3) Fail("more than three bytes a code");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no seed, and size - 1 would wrap round to a huge length.
    if (size < 1) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckTelnet(input, data[0]);
    CheckUtf8(input, data[0]);
    return 0;
}
