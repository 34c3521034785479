// The caller's line inside the real machine: one small table of
// operations, with a tty (driven as the UART) and an inherited descriptor
// (which plays the FOSSIL driver) behind it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>

namespace posix {

struct Line;

struct LineSetup {
    int16_t dataBits = 0;  // 0 keeps the line's format
    int16_t parity = 0;    // 'E' even, 'O' odd, 'N' none, 0 keeps it
    int32_t speed = 0;     // 0 keeps the line's speed
    int16_t flow = 0;      // 1 XON/XOFF, 2 RTS/CTS, 3 both
};

struct LineOps {
    // Takes hold of the line its machine setting names; false with error set.
    bool (*open)(Line& line, const std::string& setting, std::string& error);
    void (*setup)(Line& line, const LineSetup& setup);  // modes, modem lines
    ssize_t (*read)(Line& line, uint8_t* bytes, size_t size);  // >0, 0 none yet, -1 gone
    ssize_t (*write)(Line& line, const uint8_t* bytes, size_t size);  // >0, 0 must wait, -1 gone
    void (*setDtr)(Line& line, bool on);
    void (*purge)(Line& line);  // what the system holds for us, not our buffer
    void (*close)(Line& line);
};

struct Line {
    const LineOps* ops = nullptr;
    int readFd = -1;
    int writeFd = -1;
    bool socket = false;
    bool modemLines = false;  // the device has DTR and DCD (TIOCMGET answers)
    bool gone = false;        // hung up, closed by the peer, or never opened
    bool haveOriginal = false;
    termios original{};       // as the BBS left it, put back at close
};

extern const LineOps TtyLineOps;  // line_tty.cpp
extern const LineOps FdLineOps;   // line_fd.cpp

// A read's or write's system-call result as the table gives it.
ssize_t ReadResult(ssize_t got);
ssize_t WriteResult(ssize_t put);

// Modem lines of a descriptor, for both kinds.
bool ModemLinesPresent(int fd);
bool CarrierDetect(int fd);
void SetModemLine(int fd, int lines, bool on);

}  // namespace posix
