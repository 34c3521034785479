// The serial driver's operations over the line table: the port's line
// found and checked once at open, a receive buffer filled at every poll so
// that nothing blocks and no byte is lost, sends that wait only as the
// line makes them (serving meanwhile whatever may end the call), and the
// carrier.
#include "platform/posix/line.h"

#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace posix {

namespace {

constexpr uint16_t FossilSignature = 0x1954;
constexpr int64_t EndingSendNs = 2000 * NsPerMs;  // all sends together, once ending

Line TheLine;
bool Open = false;  // a line is held
int16_t OpenPort = 0;
int16_t WatchMode = 2;
bool SendGaveUp = false;

std::array<uint8_t, 16384> Ring;  // received, not yet read by the door
size_t Head = 0, Count = 0;

int64_t GiveUpAt = INT64_MAX;  // set once the door is ending
void (*StalledHandler)() = nullptr;
bool InStalledHandler = false;

std::array<bool, static_cast<size_t>(LineFault::Count)> Told{};
constexpr std::array<const char*, static_cast<size_t>(LineFault::Count)> FaultTexts = {
    "its modes cannot be read, so it stays as it was",
    "its modes cannot be set",
    "its modem lines (DTR, RTS) cannot be set",
    "waiting for it to take output failed",
};

bool Usable() { return Open && !TheLine.gone; }

std::string PortName(int16_t port) { return "COM" + std::to_string(port); }

[[noreturn]] void Refuse(int16_t port, const std::string& why) {
    MachineReport(PortName(port) + ": " + why);
    ProgramEnd(1);  // a start that failed: the BBS logs it as such
}

// As of the last pump: the door's polls and WaitWritable have just pumped.
bool CarrierLost() {
    if (!Open) return false;
    if (TheLine.gone || HangupSignalled()) return true;
    return TheLine.modemLines && !CarrierDetect(TheLine.readFd);
}

// The door's chance to end the call while its output waits: not once the
// door is already ending, and never inside itself.
void ServeStalled() {
    if (!StalledHandler || InStalledHandler || GiveUpAt != INT64_MAX) return;
    InStalledHandler = true;
    StalledHandler();
    InStalledHandler = false;
}

// Waits until the line can take more, or something else is due. Meanwhile
// it reads the line (a far side that waits for us to read cannot stall
// us), the keyboard and the signals, and keeps the sysop's screen current.
void WaitWritable() {
    ServiceSignals();
    ServeStalled();
    Present(false);
    KeyboardPump();
    LinePump();
    int64_t now = MonoNs();
    int64_t wake = std::min({TickDeadline(TickIndex() + 1), PresentDue(), KeyboardDeadline(), GiveUpAt});
    pollfd fds[4];
    nfds_t count = 0;
    fds[count++] = {TheLine.writeFd, POLLOUT, 0};
    if (LinePollFd() >= 0) fds[count++] = {LinePollFd(), POLLIN, 0};
    if (SignalFd() >= 0) fds[count++] = {SignalFd(), POLLIN, 0};
    if (KeyboardPollable()) fds[count++] = {ConsoleFd(), POLLIN, 0};
    int64_t spanMs = (std::max<int64_t>(wake - now, 0) + NsPerMs - 1) / NsPerMs;
    int timeoutMs = static_cast<int>(std::clamp<int64_t>(spanMs, 1, 1000));
    if (poll(fds, count, timeoutMs) < 0 && errno != EINTR) {
        ReportLineFault(LineFault::Wait, std::strerror(errno));
        usleep(static_cast<useconds_t>(timeoutMs) * 1000);  // never spin on a failing poll
    }
}

}  // namespace

void ReportLineFault(LineFault fault, const char* what) {
    auto index = static_cast<size_t>(fault);
    if (Told[index]) return;
    Told[index] = true;
    MachineReport(PortName(OpenPort) + ": " + FaultTexts[index] + ": " + what);
}

void LinePump() {
    if (!Usable()) return;
    while (Count < Ring.size()) {
        size_t tail = (Head + Count) % Ring.size();
        size_t room = std::min(Ring.size() - Count, Ring.size() - tail);
        ssize_t got = CharsetRead(TheLine, Ring.data() + tail, room);
        if (got > 0) {
            Count += static_cast<size_t>(got);
            continue;
        }
        if (got < 0) TheLine.gone = true;
        break;
    }
}

const Line& LineHeld() { return TheLine; }

int LinePollFd() { return (Usable() && Count < Ring.size()) ? TheLine.readFd : -1; }

// Without a line held its descriptors are -1, which no check below matches.
bool LineSameTerminal(uint64_t device) {
    uint64_t mine = 0;
    return (TerminalDevice(TheLine.readFd, mine) && mine == device) ||
           (TerminalDevice(TheLine.writeFd, mine) && mine == device);
}

bool LineOwnsDescriptor(int fd) {
    if (!Open) return false;
    if (fd == TheLine.readFd || fd == TheLine.writeFd) return true;
    uint64_t device = 0;
    if (TerminalDevice(fd, device)) return LineSameTerminal(device);
    struct stat mine{}, other{};
    return fstat(fd, &other) == 0 && fstat(TheLine.readFd, &mine) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool FossilPort(int16_t port) {
    LineDescription line;
    std::string error;
    return DescribePort(port, line, error) && line.form == LineForm::Descriptor;
}

void LineCloseInChild() {
    for (int fd : {TheLine.readFd, TheLine.writeFd, TheLine.handedFd})
        if (fd > 2) close(fd);
}

void LineRestoreAsync() {
    if (TheLine.haveOriginal) tcsetattr(TheLine.readFd, TCSANOW, &TheLine.original);
}

}  // namespace posix

using posix::TheLine;

void MachineSetStalledHandler(void (*stalled)()) { posix::StalledHandler = stalled; }

void MachineEnding() {
    if (posix::GiveUpAt == INT64_MAX) posix::GiveUpAt = posix::MonoNs() + posix::EndingSendNs;
}

void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t flow, int16_t useFossil) {
    ComClose();  // leaves the line and the buffer as at start
    posix::WatchMode = 2;
    if (port == 0) return;
    posix::LineDescription description;
    std::string error;
    if (!posix::DescribePort(port, description, error)) posix::Refuse(port, error);
    if (!posix::AcquireLine(description, TheLine, error)) posix::Refuse(port, error);
    posix::Open = true;
    posix::OpenPort = port;
    posix::CharsetStart(description.utf8);
    posix::ConsoleCheckLine();  // before the line's modes change under it
    TheLine.ops->setup(TheLine, posix::LineSetup{dataBits, parity, speed, flow});
    if (useFossil && description.form == posix::LineForm::Descriptor) word = static_cast<int16_t>(posix::FossilSignature);
}

void ComWatchCarrier(int16_t mode) { posix::WatchMode = mode; }

int16_t ComReady() {
    posix::MachinePoll();
    if (!posix::Open) return 0;
    if (posix::WatchMode == 2 && posix::CarrierLost()) return 0;
    return posix::Count > 0 ? 1 : 0;
}

int16_t ComRead() {
    if (posix::Count == 0) posix::LinePump();
    if (posix::Count == 0) return 0;
    uint8_t byte = posix::Ring[posix::Head];
    posix::Head = (posix::Head + 1) % posix::Ring.size();
    --posix::Count;
    posix::KeyFound();
    return byte;
}

int16_t ComCarrierLost() {
    posix::LinePump();
    return posix::CarrierLost() ? 1 : 0;
}

void ComSetDtr(int16_t on) {
    if (posix::Usable()) TheLine.ops->setDtr(TheLine, on != 0);
}

void ComSend(std::string_view text) {
    std::string utf8;
    text = posix::CharsetSend(text, utf8);
    posix::MachinePoll();
    // A door that is sending is at work, not waiting for a person: its key
    // polls between pieces must not yield.
    if (!text.empty()) posix::KeyFound();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t done = 0;
    while (done < text.size() && posix::Usable()) {
        if (posix::WatchMode == 2 && posix::CarrierLost()) return;
        ssize_t put = TheLine.ops->write(TheLine, bytes + done, text.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0) {
            TheLine.gone = true;
        } else {
            if (posix::WatchMode >= 1 && posix::CarrierLost()) return;
            if (posix::MonoNs() >= posix::GiveUpAt) {
                posix::SendGaveUp = true;
                return;
            }
            posix::WaitWritable();
        }
    }
}

void ComPurge() {
    if (!posix::Usable()) return;
    posix::LinePump();
    TheLine.ops->purge(TheLine);
    posix::CharsetPurge();
    posix::Head = posix::Count = 0;
}

void ComClose() {
    if (!posix::Open) return;
    // Output the caller never took must not hold the close up.
    if (posix::SendGaveUp && isatty(TheLine.writeFd)) tcflush(TheLine.writeFd, TCOFLUSH);
    TheLine.ops->close(TheLine);
    posix::Open = false;
    TheLine = posix::Line{};
    posix::Head = posix::Count = 0;
}
