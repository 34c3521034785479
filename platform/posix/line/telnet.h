// The telnet filter of a socket line: what the caller's client sends,
// stripped of telnet commands, and what the door sends, made safe for
// telnet. Pure functions over a state record: no I/O, and a read may end
// anywhere inside a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

namespace posix {

// Interpret As Command: opens every telnet command; twice, it is the data
// byte FFh.
inline constexpr uint8_t TelnetIac = 0xFF;

// Where the decoder stands between two bytes from the peer.
enum class TelnetPhase : uint8_t {
    Data,        // the caller's bytes
    Command,     // IAC received
    Option,      // IAC DO/DONT/WILL/WONT received: its option byte is next
    Sub,         // inside IAC SB ... IAC SE
    SubCommand,  // IAC inside a subnegotiation
};

struct TelnetState {
    TelnetPhase phase = TelnetPhase::Data;
    // A CR was passed on: a NUL or LF right after it belongs to it (telnet's
    // line end is CR LF, and a bare CR goes as CR NUL).
    bool afterReturn = false;
};

// Appends the data bytes among what was read to data. Commands and
// negotiations are taken out and answered with nothing.
void TelnetDecode(TelnetState& state, const uint8_t* bytes, size_t size, std::string& data);
// The door's bytes as they go out on a telnet connection: FFh doubled.
void TelnetEncode(std::string_view bytes, std::string& out);

}  // namespace posix

}  // namespace morvan
