// Terminal lines. A device path is driven as the UART: raw with the BBS's
// speed and format, DTR and RTS up, carrier from DCD, flow control as
// asked. A terminal the BBS handed over plays the FOSSIL driver: raw for
// the call, its speed, format and flow control kept. Both get their modes
// back at the end. A pseudo-terminal has no modem lines; it shows a
// hang-up instead when its other side closes.
#include "platform/posix/line/line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace morvan {

namespace posix {

namespace {

struct SpeedCode {
    int32_t bits;
    speed_t code;
};

constexpr std::array<SpeedCode, 15> Speeds = {{
    {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600}, {110, B110}, {150, B150},
}};

constexpr std::array<tcflag_t, 4> DataBits = {CS5, CS6, CS7, CS8};

void MakeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;  // DCD is watched here, not by the kernel
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void ApplyFormat(termios& t, const LineSetup& setup) {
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

void ApplyFlow(termios& t, int16_t flow) {
    if (flow & 1) t.c_iflag |= IXON | IXOFF;
    if (flow & 2) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
}

// Raw for the call, the original kept for the end; a line whose modes
// cannot be read or set stays as it is, and the sysop is told.
void TakeModes(Line& line, const LineSetup* uart) {
    if (tcgetattr(line.readFd, &line.original) != 0) {
        ReportLineFault(LineFault::GetModes, std::strerror(errno));
        return;
    }
    line.haveOriginal = true;
    termios raw = line.original;
    MakeRaw(raw);
    if (uart) {
        ApplyFormat(raw, *uart);
        ApplyFlow(raw, uart->flow);
    }
    if (tcsetattr(line.readFd, TCSANOW, &raw) != 0)
        ReportLineFault(LineFault::SetModes, std::strerror(errno));
}

// A terminal whose far side hung up refuses its modes with EIO: that is the
// ordinary end of a call, not a fault worth the BBS's log.
void GiveModesBack(Line& line) {
    if (!line.haveOriginal || tcsetattr(line.readFd, TCSANOW, &line.original) == 0) return;
    if (errno == EIO) return;
    ReportLineFault(LineFault::SetModes, std::strerror(errno));
}

void TtySetup(Line& line, const LineSetup& setup) {
    TakeModes(line, &setup);
    line.modemLines = ModemLinesPresent(line.readFd);
    if (line.modemLines) SetModemLine(line.readFd, TIOCM_DTR | TIOCM_RTS, true);
}

ssize_t TtyRead(Line& line, uint8_t* bytes, size_t size) {
    return ReadResult(read(line.readFd, bytes, size));
}

ssize_t TtyWrite(Line& line, const uint8_t* bytes, size_t size) {
    return WriteResult(write(line.writeFd, bytes, size));
}

void TtyPurge(Line& line) { tcflush(line.readFd, TCIFLUSH); }

void TtyClose(Line& line) {
    GiveModesBack(line);
    close(line.readFd);
}

// The BBS's descriptor shares its flags with the BBS, so the terminal is
// opened once more for a non-blocking description of our own; where that
// is refused, every read and write asks poll() first.
bool SameDevice(int a, int b) {
    struct stat sa{}, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

void TerminalSetup(Line& line, const LineSetup&) {
    if (SameDevice(line.readFd, line.writeFd)) {
        std::string path = "/proc/self/fd/" + std::to_string(line.readFd);
        int own = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (own >= 0 && isatty(own)) {
            line.ownFd = line.readFd = line.writeFd = own;
        } else if (own >= 0) {
            close(own);
        }
    }
    TakeModes(line, nullptr);
    line.modemLines = ModemLinesPresent(line.readFd);
}

ssize_t TerminalRead(Line& line, uint8_t* bytes, size_t size) {
    return line.ownFd >= 0 ? TtyRead(line, bytes, size) : PipeLineOps.read(line, bytes, size);
}

ssize_t TerminalWrite(Line& line, const uint8_t* bytes, size_t size) {
    return line.ownFd >= 0 ? TtyWrite(line, bytes, size) : PipeLineOps.write(line, bytes, size);
}

void TerminalClose(Line& line) {
    GiveModesBack(line);
    if (line.ownFd >= 0) close(line.ownFd);  // the BBS's own stays open
}

}  // namespace

// On a real serial line (one with modem lines) the door holds back about a
// twentieth of a second of output at the line's speed, so that a stop or a
// hang-up is not kept waiting behind its queue; a pseudo-terminal's speed
// means nothing, and it, a socket and a pipe get the whole capacity.
size_t HoldLimit(const Line& line, size_t capacity) {
    termios t{};
    if (!line.modemLines || tcgetattr(line.writeFd, &t) != 0) return capacity;
    speed_t code = cfgetospeed(&t);
    for (const SpeedCode& s : Speeds)
        if (s.code == code) return std::clamp<size_t>(static_cast<size_t>(s.bits) / 10 / 20, 64, capacity);
    return capacity;
}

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

void SetModemLine(int fd, int lines, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) != 0)
        ReportLineFault(LineFault::ModemLines, std::strerror(errno));
}

void SetDtrWhereModemLines(Line& line, bool on) {
    if (line.modemLines) SetModemLine(line.readFd, TIOCM_DTR, on);
}

const LineOps TtyLineOps = {TtySetup, TtyRead, TtyWrite, SetDtrWhereModemLines, TtyPurge, TtyClose};
const LineOps TerminalLineOps = {TerminalSetup,         TerminalRead, TerminalWrite,
                                 SetDtrWhereModemLines, TtyPurge,     TerminalClose};

}  // namespace posix

}  // namespace morvan
