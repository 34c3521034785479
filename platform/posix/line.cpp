// The serial driver's operations over the line table: a receive buffer
// filled at every poll so that nothing blocks and no byte is lost, sends
// that wait only as the line's flow control makes them, and the carrier.
#include "platform/posix/line.h"

#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace posix {

namespace {

Line TheLine;
bool Open = false;       // a port was opened (perhaps unsuccessfully)
int16_t WatchMode = 2;

std::array<uint8_t, 16384> Ring;  // received, not yet read by the door
size_t Head = 0, Count = 0;

bool Usable() { return Open && !TheLine.gone; }

std::string LineSetting(int16_t port) {
    std::string variable = "MORVAN_COM" + std::to_string(port);
    if (const char* setting = std::getenv(variable.c_str()); setting && *setting) return setting;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// As of the last pump: the door's polls and WaitWritable have just pumped.
bool CarrierLost() {
    if (!Open) return false;
    if (TheLine.gone || HangupSignalled()) return true;
    return TheLine.modemLines && !CarrierDetect(TheLine.readFd);
}

// Waits until the line can take more, reading meanwhile so that a far
// side that waits for us to read cannot stall us.
void WaitWritable() {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {TheLine.writeFd, POLLOUT, 0};
    if (LinePollFd() >= 0) fds[count++] = {LinePollFd(), POLLIN, 0};
    if (SignalFd() >= 0) fds[count++] = {SignalFd(), POLLIN, 0};
    int tickMs = static_cast<int>((TickDeadline(TickIndex() + 1) - MonoNs()) / NsPerMs) + 1;
    poll(fds, count, std::max(tickMs, 1));
    ServiceSignals();
    LinePump();
}

void Report(int16_t port, const std::string& setting, const std::string& error) {
    MachineReport("COM" + std::to_string(port) + ": cannot open " + setting + ": " + error);
}

}  // namespace

void LinePump() {
    if (!Usable()) return;
    while (Count < Ring.size()) {
        size_t tail = (Head + Count) % Ring.size();
        size_t room = std::min(Ring.size() - Count, Ring.size() - tail);
        ssize_t got = TheLine.ops->read(TheLine, Ring.data() + tail, room);
        if (got > 0) {
            Count += static_cast<size_t>(got);
            continue;
        }
        if (got < 0) TheLine.gone = true;
        break;
    }
}

int LinePollFd() { return (Usable() && Count < Ring.size()) ? TheLine.readFd : -1; }

// Without a line held its descriptors are -1, which no check below matches.
bool LineSameTerminal(uint64_t device) {
    uint64_t mine = 0;
    return (TerminalDevice(TheLine.readFd, mine) && mine == device) ||
           (TerminalDevice(TheLine.writeFd, mine) && mine == device);
}

bool LineOwnsDescriptor(int fd) {
    if (fd == TheLine.readFd || fd == TheLine.writeFd) return true;
    uint64_t device = 0;
    if (TerminalDevice(fd, device)) return LineSameTerminal(device);
    struct stat mine{}, other{};
    return fstat(fd, &other) == 0 && fstat(TheLine.readFd, &mine) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool FossilPort(int16_t port) { return port >= 1 && LineSetting(port).rfind("fd:", 0) == 0; }

void LineCloseInChild() {
    if (TheLine.readFd > 2) close(TheLine.readFd);
    if (TheLine.writeFd > 2 && TheLine.writeFd != TheLine.readFd) close(TheLine.writeFd);
}

void LineRestoreAsync() {
    if (TheLine.haveOriginal) tcsetattr(TheLine.readFd, TCSANOW, &TheLine.original);
}

}  // namespace posix

using posix::TheLine;

void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t flow, int16_t useFossil) {
    ComClose();  // leaves the line and the buffer as at start
    posix::WatchMode = 2;
    if (port <= 0) return;
    std::string setting = posix::LineSetting(port);
    bool descriptor = setting.rfind("fd:", 0) == 0;
    TheLine.ops = descriptor ? &posix::FdLineOps : &posix::TtyLineOps;
    posix::Open = true;
    std::string error;
    if (!TheLine.ops->open(TheLine, setting, error)) {
        posix::Report(port, setting, error);
        TheLine.readFd = TheLine.writeFd = -1;  // nothing held: a lost carrier
        TheLine.gone = true;
        return;
    }
    posix::ConsoleCheckLine();  // before the line's modes change under it
    TheLine.ops->setup(TheLine, posix::LineSetup{dataBits, parity, speed, flow});
    if (useFossil && descriptor) word = static_cast<int16_t>(0x1954);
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
    posix::MachinePoll();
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
            posix::WaitWritable();
        }
    }
}

void ComPurge() {
    if (!posix::Usable()) return;
    posix::LinePump();
    TheLine.ops->purge(TheLine);
    posix::Head = posix::Count = 0;
}

void ComClose() {
    if (!posix::Open) return;
    if (TheLine.readFd >= 0) TheLine.ops->close(TheLine);
    posix::Open = false;
    TheLine = posix::Line{};
    posix::Head = posix::Count = 0;
}
