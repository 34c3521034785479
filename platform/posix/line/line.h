// The caller's line inside the real machine: what a port's setting names
// (one description, parsed once), and one row of operations per kind of
// line actually found behind it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvan {

namespace posix {

// ---- What the machine settings name for a port (line_setting.cpp) ---------
enum class LineForm { Device, Descriptor };

struct LineDescription {
    LineForm form = LineForm::Device;
    std::string path;     // the device, for LineForm::Device
    int descriptor = -1;  // for LineForm::Descriptor (0 means stdin and stdout)
    bool telnet = false;  // a socket here speaks telnet (unless turned off)
    bool utf8 = false;    // the caller's terminal takes UTF-8, not code page 437
    std::string source;   // where it came from, for messages: "MORVAN_COM1=fd:3"
    bool fromDropFile = false;  // the drop file's handle, no setting: its messages name no port
};

// One line setting's text ("/dev/ttyS0", "fd:3"); false with error set when
// it is malformed.
bool ParseLineSetting(std::string_view text, LineDescription& line, std::string& error);
// The line for a port: MORVAN_LINE, else MORVAN_COM<port>, else a
// descriptor the drop file handed over, else /dev/ttyS<port-1> for the
// ports that have that default; with the caller's character set from
// MORVAN_CHARSET. False with error set when there is none or a setting is
// malformed.
bool DescribePort(int16_t port, LineDescription& line, std::string& error);
// The same without the character set: where the line is, for a message
// that must not go to it even when MORVAN_CHARSET is wrong.
bool DescribePortLine(int16_t port, LineDescription& line, std::string& error);
// One MORVAN_CHARSET text: cp437 (or ibm437, 437) or utf-8 (or utf8), in
// any case; false when it is neither.
bool ParseCharsetSetting(std::string_view text, bool& utf8);

// ---- The line that is open (line.cpp) --------------------------------------
enum class LineKind {
    TtyDevice,           // a device path: driven as the UART
    DescriptorTerminal,  // a handed-over terminal: raw for the call
    DescriptorSocket,    // a handed-over socket, raw bytes
    TelnetSocket,        // a handed-over socket that speaks telnet
    DescriptorPipe,      // a handed-over pipe (or a pair of them)
};

struct LineSetup {
    int16_t dataBits = 0;  // 0 keeps the line's format
    int16_t parity = 0;    // 'E' even, 'O' odd, 'N' none, 0 keeps it
    int32_t speed = 0;     // 0 keeps the line's speed
    int16_t flow = 0;      // 1 XON/XOFF, 2 RTS/CTS, 3 both
};

struct Line;

struct LineOps {
    void (*setup)(Line& line, const LineSetup& setup);  // modes, modem lines
    ssize_t (*read)(Line& line, uint8_t* bytes, size_t size);  // >0, 0 none yet, -1 gone
    ssize_t (*write)(Line& line, const uint8_t* bytes, size_t size);  // >0, 0 must wait, -1 gone
    void (*setDtr)(Line& line, bool on);
    void (*purge)(Line& line);  // what the system holds for us, not our buffer
    void (*close)(Line& line);  // puts back what setup changed; closes what we opened
};

struct Line {
    LineKind kind = LineKind::TtyDevice;
    const LineOps* ops = nullptr;
    int readFd = -1;
    int writeFd = -1;
    int ownFd = -1;           // a descriptor we opened ourselves, closed at the end
    int handedFd = -1;        // the BBS's descriptor, for a line handed over
    bool modemLines = false;  // the device has DTR and DCD (TIOCMGET answers)
    bool gone = false;        // hung up, closed by the peer, or never opened
    bool haveOriginal = false;
    termios original{};       // as the BBS left it, put back at close
};

// A read through a filter that may take all it is given (a telnet command,
// part of a UTF-8 character): read again a few times, until the filter
// leaves something for the door or the line has nothing more, before the
// door goes on with nothing. What the filter leaves goes back in place:
// never more than was read, as every byte it leaves took one or more.
using FilterBytes = void (*)(const uint8_t* bytes, size_t size, std::string& out);
inline ssize_t ReadFiltered(Line& line, uint8_t* bytes, size_t size,
                            ssize_t (*read)(Line& line, uint8_t* bytes, size_t size),
                            FilterBytes filter, std::string& left) {
    constexpr int Tries = 64;
    for (int tried = 0; tried < Tries; ++tried) {
        const ssize_t got = read(line, bytes, size);
        if (got <= 0) return got;
        left.clear();
        filter(bytes, static_cast<size_t>(got), left);
        if (!left.empty()) {
            std::memcpy(bytes, left.data(), left.size());
            return static_cast<ssize_t>(left.size());
        }
    }
    return 0;
}

// line_open.cpp: takes hold of what the description names, if it is a
// line, with the row of operations for its kind; false with error set.
bool AcquireLine(const LineDescription& description, Line& line, std::string& error);
const Line& LineHeld();  // line.cpp: what ComOpen took hold of

extern const LineOps TtyLineOps;       // line_tty.cpp: device paths
extern const LineOps TerminalLineOps;  // line_tty.cpp: handed-over terminals
extern const LineOps SocketLineOps;    // line_fd.cpp
extern const LineOps PipeLineOps;      // line_fd.cpp
extern const LineOps TelnetLineOps;    // line_telnet.cpp: a socket speaking telnet
// How many of the door's bytes the first put bytes of their telnet form
// carry whole; halfSent when the last of those put is the first IAC of an
// FFh, which then is not among them.
size_t TelnetBytesCarried(const uint8_t* bytes, size_t size, size_t put, bool& halfSent);
// Whether the line's last write ended between the two IACs of a door FFh.
bool TelnetIacHalfSent(const Line& line);

// The caller's character set, for every kind of line (line_charset.cpp).
// CharsetStart at each open; CharsetSend gives what goes on the line for
// the door's text (text itself for code page 437, else the UTF-8 in
// storage); CharsetRead reads through the line's row and gives code page
// 437 bytes, in place; CharsetPurge forgets a character half read.
void CharsetStart(bool utf8);
std::string_view CharsetSend(std::string_view text, std::string& storage);
ssize_t CharsetRead(Line& line, uint8_t* bytes, size_t size);
void CharsetPurge();

// How many bytes of output the door may hold back for this line.
size_t HoldLimit(const Line& line, size_t capacity);

// A read's or write's system-call result as the table gives it.
ssize_t ReadResult(ssize_t got);
ssize_t WriteResult(ssize_t put);

// Modem lines of a descriptor, for every kind.
bool ModemLinesPresent(int fd);
bool CarrierDetect(int fd);
void SetModemLine(int fd, int lines, bool on);
void SetDtrWhereModemLines(Line& line, bool on);  // a line without them has no DTR

// A system call on the line that failed: told to the sysop once per kind
// of failure, never per call.
enum class LineFault { GetModes, SetModes, ModemLines, Wait, Count };
void ReportLineFault(LineFault fault, const char* what);

}  // namespace posix

}  // namespace morvan
