// A serial device driven as the UART: opened without becoming our
// controlling terminal, raw with the BBS's speed and format, DTR and RTS
// up, carrier from DCD. A pseudo-terminal has no modem lines; it shows a
// hang-up instead when its other side closes.
#include "platform/posix/line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace posix {

namespace {

// Drives a serial device named by its path through the TtyLineOps table. Opening stores one
// descriptor for both directions; setup then saves the device's modes, derives raw ones from that
// copy and probes for modem lines, and closing puts the saved modes back. Reads and writes don't
// wait, and their results pass through ReadResult and WriteResult, which the descriptor line uses
// as well.
struct SpeedCode {
    int32_t bits;
    speed_t code;
};

constexpr std::array<SpeedCode, 15> Speeds = {{
    {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600}, {110, B110}, {150, B150},
}};

// Indexed by data bits less 5, so 8 data bits pick entry 3, CS8.
constexpr std::array<tcflag_t, 4> DataBits = {CS5, CS6, CS7, CS8};

void MakeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;  // DCD is watched here, not by the kernel
    // With a minimum of one byte, an empty non-blocking read fails with EAGAIN; a minimum of 0
    // could return 0, which ReadResult takes for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void ApplyFormat(termios& t, const LineSetup& setup) {
    // A speed missing from the table leaves the device's own in place.
    for (const SpeedCode& s : Speeds)
        if (setup.speed == s.bits) cfsetspeed(&t, s.code);
    if (setup.dataBits >= 5 && setup.dataBits <= 8) {
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        t.c_cflag |= DataBits[static_cast<size_t>(setup.dataBits - 5)];
    }
    int parity = setup.parity | 0x20;  // either case
    if (parity == 'e') t.c_cflag = (t.c_cflag | PARENB) & ~static_cast<tcflag_t>(PARODD);
    if (parity == 'o') t.c_cflag |= PARENB | PARODD;
    if (parity == 'n') t.c_cflag &= ~static_cast<tcflag_t>(PARENB);
}

// Bit 0 asks for XON/XOFF, bit 1 for RTS/CTS; 3 turns on both. Only CRTSCTS needs clearing here,
// since MakeRaw has already cleared IXON and IXOFF.
void ApplyFlow(termios& t, int16_t flow) {
    if (flow & 1) t.c_iflag |= IXON | IXOFF;
    if (flow & 2) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
}

bool TtyOpen(Line& line, const std::string& setting, std::string& error) {
    // O_NONBLOCK also keeps the open itself from waiting for carrier, as CLOCAL is not set until
    // setup.
    int fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    line.readFd = line.writeFd = fd;
    return true;
}

void TtySetup(Line& line, const LineSetup& setup) {
    int fd = line.readFd;
    if (tcgetattr(fd, &line.original) == 0) {
        // Set only once the modes were read, so TtyClose never writes back an unfilled record.
        line.haveOriginal = true;
        termios raw = line.original;
        MakeRaw(raw);
        ApplyFormat(raw, setup);
        ApplyFlow(raw, setup.flow);
        tcsetattr(fd, TCSANOW, &raw);
    }
    line.modemLines = ModemLinesPresent(fd);
    if (line.modemLines) SetModemLine(fd, TIOCM_DTR | TIOCM_RTS, true);
}

ssize_t TtyRead(Line& line, uint8_t* bytes, size_t size) {
    return ReadResult(read(line.readFd, bytes, size));
}

ssize_t TtyWrite(Line& line, const uint8_t* bytes, size_t size) {
    return WriteResult(write(line.writeFd, bytes, size));
}

void TtySetDtr(Line& line, bool on) {
    if (line.modemLines) SetModemLine(line.readFd, TIOCM_DTR, on);
}

void TtyPurge(Line& line) { tcflush(line.readFd, TCIFLUSH); }

void TtyClose(Line& line) {
    if (line.haveOriginal) tcsetattr(line.readFd, TCSANOW, &line.original);
    close(line.readFd);
    line.readFd = line.writeFd = -1;
}

}  // namespace

// Turns read's convention round: 0 now means nothing waiting, -1 the line is gone. Call it
// straight after the read, while errno is still that call's.
ssize_t ReadResult(ssize_t got) {
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;  // end of file, EIO or a dead connection: the other side is gone
}

ssize_t WriteResult(ssize_t put) {
    if (put >= 0) return put;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

bool ModemLinesPresent(int fd) {
    int lines = 0;
    return ioctl(fd, TIOCMGET, &lines) == 0;
}

bool CarrierDetect(int fd) {
    int lines = 0;
    return ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0;
}

// TIOCMBIS and TIOCMBIC touch only the bits given, so dropping DTR leaves RTS as it was.
void SetModemLine(int fd, int lines, bool on) { ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines); }

const LineOps TtyLineOps = {TtyOpen, TtySetup, TtyRead, TtyWrite, TtySetDtr, TtyPurge, TtyClose};

}  // namespace posix
