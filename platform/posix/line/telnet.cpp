// The telnet filter: telnet commands and option negotiation removed from
// what the caller's client sends, CR NUL and CR LF taken as the one CR of
// Enter, and the door's FFh bytes doubled on the way out.
//
// The filter answers nothing. The door inherits a session the BBS has
// negotiated, and a DO or WILL that reaches the door may be the client's
// late answer to the BBS's own offer: refusing it would undo the BBS's
// set-up (a refused ECHO turns the client's local echo back on), and
// answering an answer is how negotiation loops start. A client that asks
// for an option and hears nothing treats it as refused.
#include "platform/posix/line/telnet.h"

#include "platform/ascii.h"

#include <cstring>

namespace morvan {

namespace posix {

namespace {

constexpr uint8_t Dont = 0xFE;
constexpr uint8_t Will = 0xFB;
constexpr uint8_t Sb = 0xFA;
constexpr uint8_t Se = 0xF0;

// A data byte: a NUL or LF right after a CR is part of that CR.
void DataByte(TelnetState& state, uint8_t code, std::string& data) {
    const bool partOfReturn = state.afterReturn && (code == Nul || code == Lf);
    state.afterReturn = code == Cr;
    if (!partOfReturn) data += static_cast<char>(code);
}

// Runs without IAC or CR pass in one piece; a CR and the byte after it
// go alone.
const uint8_t* DataBytes(TelnetState& state, const uint8_t* bytes, const uint8_t* end,
                         std::string& data) {
    if (*bytes == TelnetIac) {
        state.phase = TelnetPhase::Command;
        return bytes + 1;
    }
    if (state.afterReturn || *bytes == Cr) {
        DataByte(state, *bytes, data);
        return bytes + 1;
    }
    const uint8_t* run = bytes;
    while (run < end && *run != TelnetIac && *run != Cr) ++run;
    data.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(run - bytes));
    return run;
}

// After IAC: IAC again is the data byte FFh; DO, DONT, WILL and WONT take
// an option byte; SB opens a subnegotiation; any other byte is a command
// of two bytes (NOP, AYT, GA, ...) and is dropped with the IAC.
void CommandByte(TelnetState& state, uint8_t code, std::string& data) {
    state.phase = TelnetPhase::Data;
    if (code == TelnetIac) {
        DataByte(state, TelnetIac, data);
    } else if (code >= Will && code <= Dont) {
        state.phase = TelnetPhase::Option;
    } else if (code == Sb) {
        state.phase = TelnetPhase::Sub;
    }
}

// A subnegotiation's bytes are dropped up to its next IAC in one step.
const uint8_t* SubBytes(TelnetState& state, const uint8_t* bytes, const uint8_t* end) {
    const void* iac = std::memchr(bytes, TelnetIac, static_cast<size_t>(end - bytes));
    if (!iac) return end;
    state.phase = TelnetPhase::SubCommand;
    return static_cast<const uint8_t*>(iac) + 1;
}

// IAC SE ends the subnegotiation and IAC IAC is a byte of it. Anything
// else after the IAC means the peer never closed it: it ends there, and
// the byte is taken as the command it is.
void SubCommandByte(TelnetState& state, uint8_t code, std::string& data) {
    if (code == TelnetIac) {
        state.phase = TelnetPhase::Sub;
    } else if (code == Se) {
        state.phase = TelnetPhase::Data;
    } else {
        CommandByte(state, code, data);
    }
}

}  // namespace

void TelnetDecode(TelnetState& state, const uint8_t* bytes, size_t size, std::string& data) {
    const uint8_t* const end = bytes + size;
    while (bytes < end) {
        switch (state.phase) {
        case TelnetPhase::Data: bytes = DataBytes(state, bytes, end, data); break;
        case TelnetPhase::Command: CommandByte(state, *bytes++, data); break;
        case TelnetPhase::Option: state.phase = TelnetPhase::Data; ++bytes; break;
        case TelnetPhase::Sub: bytes = SubBytes(state, bytes, end); break;
        case TelnetPhase::SubCommand: SubCommandByte(state, *bytes++, data); break;
        }
    }
}

void TelnetEncode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (size_t from = 0; from < bytes.size();) {
        const size_t iac = bytes.find(static_cast<char>(TelnetIac), from);
        if (iac == std::string_view::npos) {
            out.append(bytes.substr(from));
            return;
        }
        out.append(bytes.substr(from, iac + 1 - from));
        out += static_cast<char>(TelnetIac);
        from = iac + 1;
    }
}

}  // namespace posix

}  // namespace morvan
