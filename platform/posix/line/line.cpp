// The serial driver's operations over the line table: the port's line
// found and checked once at open, a receive buffer filled at every poll so
// that nothing blocks and no byte is lost, sends gathered into few writes
// that wait only as the line makes them (serving meanwhile whatever may
// end the call), and the carrier.
#include "platform/posix/line/line.h"
#include "platform/posix/line/telnet.h"

#include "platform/posix/posix.h"
#include "platform/posix/seat/seat.h"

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

namespace morvan {

namespace posix {

namespace {

constexpr int64_t EndingSendNs = 2000 * NsPerMs;  // all sends together, once ending

// Sent, not yet written: a door sends in small pieces, the line takes them
// in few writes. Nothing waits here longer than a frame of the sysop's
// screen while the door runs, and nothing at all once it waits or polls
// for long (LineFlush, LineFlushDue).
constexpr size_t OutCapacity = 16384;
constexpr int64_t HoldNs = 16 * NsPerMs;
constexpr int64_t CarrierLookNs = NsPerMs;

// ---- One call's line: ComOpen and ComClose put all of it back at once ----
struct LineCall {
    Line line;
    bool open = false;  // a line is held
    int16_t port = 0;
    int16_t watchMode = 2;
    bool sendGaveUp = false;  // the ending's time ran out: later sends go nowhere
    size_t head = 0, count = 0;       // in Ring: received, not yet read by the door
    size_t outStart = 0, outEnd = 0;  // in Out: sent, not yet written
    size_t outLimit = OutCapacity;    // smaller on a slow serial line, see HoldLimit
    int64_t heldSince = 0;            // coarse clock: the last write, or the first byte after it
    int64_t carrierLookedAt = INT64_MIN / 2;  // coarse clock: ComCarrierLost's last read
    bool sentSinceLook = false;               // ComSend ran since then
    uint32_t sendLookMark = 0, carrierLookMark = 0;  // their MachineLookTime marks
};
LineCall Call;

// The call's buffers: their bytes mean nothing beyond the call's counts.
std::array<uint8_t, 16384> Ring;
std::array<uint8_t, OutCapacity> Out;

// ---- The whole run's: the ending, the door's handler, what was told ----
constexpr int64_t PresentLookNs = 4 * NsPerMs;  // a quarter of a frame

struct LineRun {
    int64_t lastPresentLook = 0;   // coarse clock: when a send last offered a frame
    int64_t giveUpAt = INT64_MAX;  // set once the door is ending
    void (*stalledHandler)() = nullptr;
    bool inStalledHandler = false;
    std::array<bool, static_cast<size_t>(LineFault::Count)> told{};
};
LineRun Run;

constexpr std::array<const char*, static_cast<size_t>(LineFault::Count)> FaultTexts = {
    "its modes cannot be read, so it stays as it was",
    "its modes cannot be set",
    "its modem lines (DTR, RTS) cannot be set",
    "waiting for it to take output failed",
};

bool Usable() { return Call.open && !Call.line.gone; }

std::string PortName(int16_t port) { return "COM" + std::to_string(port); }

[[noreturn]] void Refuse(int16_t port, const std::string& why, bool namePort = true) {
    MachineReport(namePort ? PortName(port) + ": " + why : why);
    ProgramEnd(1);  // a start that failed: the BBS logs it as such
}

// As of the last pump: the door's polls and WaitWritable have just pumped.
bool CarrierLost() {
    if (!Call.open) return false;
    if (Call.line.gone || HangupSignalled()) return true;
    return Call.line.modemLines && !CarrierDetect(Call.line.readFd);
}

// The door's chance to end the call while its output waits: not once the
// door is already ending, and never inside itself.
void ServeStalled() {
    if (!Run.stalledHandler || Run.inStalledHandler || Run.giveUpAt != INT64_MAX) return;
    Run.inStalledHandler = true;
    Run.stalledHandler();
    Run.inStalledHandler = false;
}

// Waits until the line can take more, or something else is due, in the
// machine's wait: it reads the line meanwhile (a far side that waits for
// us to read cannot stall us), the keyboard and the signals, and keeps the
// sysop's screen and the seat current.
void WaitWritable(int64_t deadline) {
    ServiceSignals();
    ServeStalled();
    WaitOnce(std::min(deadline, TickDeadline(TickIndex() + 1)), Call.line.writeFd, POLLOUT);
}

size_t Pending() { return Call.outEnd - Call.outStart; }
void DropPending() { Call.outStart = Call.outEnd = 0; }

void ForgetCall() { Call = LineCall{}; }

void Append(const uint8_t* bytes, size_t size, int64_t now) {
    if (Pending() == 0) {
        DropPending();
        Call.heldSince = now;
    } else if (Call.outEnd + size > Out.size()) {
        std::memmove(Out.data(), Out.data() + Call.outStart, Pending());
        Call.outEnd -= Call.outStart;
        Call.outStart = 0;
    }
    std::memcpy(Out.data() + Call.outEnd, bytes, size);
    Call.outEnd += size;
}

// Writes what is pending until at most keep bytes remain. Without wait it
// takes only what the line takes at once. Waiting, it serves the door
// meanwhile (WaitWritable) and stops where a send must: the line gone, the
// carrier lost as the watch asks, or the deadline (the ending's, or the
// caller's own) passed; then what was pending is dropped and the result is
// false. Re-entered from the stalled handler, it works on the same queue,
// so the order of bytes always holds.
bool PutOut(size_t keep, bool wait, int64_t deadline = INT64_MAX) {
    if (Pending() <= keep) return true;  // most waits: nothing to do, no system call
    while (Pending() > keep) {
        if (!Usable() || (Call.watchMode == 2 && CarrierLost())) {
            DropPending();
            return false;
        }
        ssize_t put = Call.line.ops->write(Call.line, Out.data() + Call.outStart, Pending());
        if (put > 0) {
            Call.outStart += static_cast<size_t>(put);
            continue;
        }
        if (put < 0) {
            Call.line.gone = true;
            continue;
        }
        if (!wait) break;
        if (Call.watchMode >= 1 && CarrierLost()) {
            DropPending();
            return false;
        }
        // The ending's deadline gives every later send up too; a caller's
        // own (a DTR change) gives up only what this wait could not send.
        if (int64_t now = MonoNs(); now >= std::min(deadline, Run.giveUpAt)) {
            Call.sendGaveUp = now >= Run.giveUpAt;
            DropPending();
            return false;
        }
        WaitWritable(std::min(deadline, Run.giveUpAt));
    }
    if (Pending() == 0) DropPending();
    Call.heldSince = CoarseNs();
    LinePump();  // a long display still takes in what the caller sends
    return true;
}

bool HeldTooLong(int64_t now) { return Pending() > 0 && now - Call.heldSince >= HoldNs; }

// A long display keeps the sysop's screen and the watchers current,
// without a look at the precise clock for every small piece.
void PresentNowAndThen(int64_t now) {
    if (now - Run.lastPresentLook < PresentLookNs) return;
    Run.lastPresentLook = now;
    Present(false);
    SeatPump(false);
}

}  // namespace

// Called where the door waits, runs a command, hangs up or ends: the
// caller has everything before that.
void LineFlush() { PutOut(0, true); }

// Called at every poll: output that has waited a frame goes out as the
// line takes it. The poll's precise clock is ahead of the coarse one the
// hold began by only a few milliseconds: a frame's hold stays near a frame.
void LineFlushDue(int64_t now) {
    if (HeldTooLong(now)) PutOut(0, false);
}

// The FOSSIL's purge of its output buffer: what the door sent and the line
// has not taken yet is dropped, and so is what a terminal still holds.
void LinePurgeOutput() {
    // A byte half on the wire (the first of telnet's IAC IAC) stays, so
    // that its other half follows it and nothing after it is taken for it.
    if (TelnetIacHalfSent(Call.line) && Pending() > 0 && Out[Call.outStart] == TelnetIac)
        Call.outEnd = Call.outStart + 1;
    else
        DropPending();
    if (Usable() && isatty(Call.line.writeFd)) tcflush(Call.line.writeFd, TCOFLUSH);
}

void ReportLineFault(LineFault fault, const char* what) {
    auto index = static_cast<size_t>(fault);
    if (Run.told[index]) return;
    Run.told[index] = true;
    MachineReport(PortName(Call.port) + ": " + FaultTexts[index] + ": " + what);
}

namespace {

// A full buffer reads nothing, so a hang-up behind it is asked of the
// descriptor itself.
bool HungUpUnread(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

}  // namespace

void LinePump() {
    if (!Usable()) return;
    if (Call.count == Ring.size() && HungUpUnread(Call.line.readFd)) Call.line.gone = true;
    while (Call.count < Ring.size()) {
        size_t tail = (Call.head + Call.count) % Ring.size();
        size_t room = std::min(Ring.size() - Call.count, Ring.size() - tail);
        ssize_t got = CharsetRead(Call.line, Ring.data() + tail, room);
        if (got > 0) {
            Call.count += static_cast<size_t>(got);
            continue;
        }
        if (got < 0) Call.line.gone = true;
        break;
    }
}

const Line& LineHeld() { return Call.line; }

int LinePollFd() { return Usable() ? Call.line.readFd : -1; }

// A full receive buffer waits for nothing the line brings but its hang-up.
short LinePollEvents() { return Call.count < Ring.size() ? POLLIN : POLLRDHUP; }

// Without a line held its descriptors are -1, which no check below matches.
bool LineSameTerminal(uint64_t device) {
    uint64_t mine = 0;
    return (TerminalDevice(Call.line.readFd, mine) && mine == device) ||
           (TerminalDevice(Call.line.writeFd, mine) && mine == device);
}

bool LineOwnsDescriptor(int fd) {
    if (!Call.open) return false;
    if (fd == Call.line.readFd || fd == Call.line.writeFd) return true;
    uint64_t device = 0;
    if (TerminalDevice(fd, device)) return LineSameTerminal(device);
    struct stat mine{}, other{};
    return fstat(fd, &other) == 0 && fstat(Call.line.readFd, &mine) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool FossilPort(int16_t port) {
    LineDescription line;
    std::string error;
    return DescribePort(port, line, error) && line.form == LineForm::Descriptor;
}

void LineCloseInChild() {
    for (int fd : {Call.line.readFd, Call.line.writeFd, Call.line.handedFd})
        if (fd > 2) close(fd);
}

void LineRestoreAsync() {
    if (Call.line.haveOriginal) tcsetattr(Call.line.readFd, TCSANOW, &Call.line.original);
}

}  // namespace posix

void MachineSetStalledHandler(void (*stalled)()) { posix::Run.stalledHandler = stalled; }

void MachineEnding() {
    if (posix::Run.giveUpAt == INT64_MAX) posix::Run.giveUpAt = posix::MonoNs() + posix::EndingSendNs;
    posix::SignalsEnding();  // a signal now must not start another ending over this one
}

void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t flow, int16_t useFossil) {
    ComClose();
    posix::ForgetCall();  // and what was set or unread while none was held
    if (port == 0) return;
    posix::LineDescription description;
    std::string error;
    if (!posix::DescribePort(port, description, error)) posix::Refuse(port, error);
    if (!posix::AcquireLine(description, posix::Call.line, error))
        posix::Refuse(port, error, !description.fromDropFile);
    posix::Call.open = true;
    posix::Call.port = port;
    posix::CharsetStart(description.utf8);
    posix::MessagesSeeLine();
    posix::SysopTerminalCheckLine();  // before the line's modes change under it
    posix::Call.line.ops->setup(posix::Call.line, posix::LineSetup{dataBits, parity, speed, flow});
    posix::Call.outLimit = posix::HoldLimit(posix::Call.line, posix::OutCapacity);
    if (useFossil && description.form == posix::LineForm::Descriptor) word = static_cast<int16_t>(FossilSignature);
}

void ComWatchCarrier(int16_t mode) { posix::Call.watchMode = mode; }

int16_t ComReady() {
    posix::MachinePoll();
    if (!posix::Call.open) return 0;
    if (posix::Call.watchMode == 2 && posix::CarrierLost()) return 0;
    return posix::Call.count > 0 ? 1 : 0;
}

int16_t ComRead() {
    if (posix::Call.count == 0) posix::LineLook();
    if (posix::Call.count == 0) return 0;
    uint8_t byte = posix::Ring[posix::Call.head];
    posix::Call.head = (posix::Call.head + 1) % posix::Ring.size();
    --posix::Call.count;
    posix::IdleCountReset();
    return byte;
}

// Whatever no longer fits stays lost: it was read moments ago from a
// buffer with room for it, so only a flood since then leaves none.
void ComUnread(std::string_view bytes) {
    for (size_t i = bytes.size(); i > 0 && posix::Call.count < posix::Ring.size(); --i) {
        posix::Call.head = (posix::Call.head + posix::Ring.size() - 1) % posix::Ring.size();
        posix::Ring[posix::Call.head] = static_cast<uint8_t>(bytes[i - 1]);
        ++posix::Call.count;
    }
}

// A hang-up shows at the next read. A door that asks after every piece it
// shows (a display's key check) looks every few milliseconds, not for
// every piece; one that asks without sending is answered from a look (a
// read only where a poll said the line has something). Where the door
// polled its sources since the last ask, their poll's clock serves.
int16_t ComCarrierLost() {
    int64_t now = 0;
    if (!posix::MachineLookTime(posix::Call.carrierLookMark, now)) now = posix::CoarseNs();
    if (!posix::Call.sentSinceLook || now - posix::Call.carrierLookedAt >= posix::CarrierLookNs) {
        posix::Call.carrierLookedAt = now;
        posix::Call.sentSinceLook = false;
        posix::LineLook();
    }
    return posix::CarrierLost() ? 1 : 0;
}

// A hang-up comes after what was sent, but never waits long for it.
void ComSetDtr(int16_t on) {
    if (!posix::Usable()) return;
    posix::PutOut(0, true, posix::MonoNs() + posix::EndingSendNs);
    posix::Call.line.ops->setDtr(posix::Call.line, on != 0);
}

// Queued, to go out in few writes; a send waits only when the queue is
// full and the line takes nothing.
void ComSend(std::string_view text) {
    // One buffer for every piece, so a UTF-8 caller's costs no allocation;
    // a send from the stalled handler, inside another, takes its own.
    static std::string reused;
    static bool reusedHeld = false;
    std::string own;
    const bool nested = reusedHeld;
    reusedHeld = true;
    text = posix::CharsetSend(text, nested ? own : reused);
    struct Release {
        bool nested;
        ~Release() { if (!nested) reusedHeld = false; }
    } release{nested};
    // A door that is sending is at work, not waiting for a person: its key
    // polls between pieces must not yield.
    if (!text.empty()) {
        posix::IdleCountReset();
        posix::Call.sentSinceLook = true;
    }
    posix::ServiceSignals();
    int64_t now = 0;  // a display polled its sources after its last piece: that poll's clock
    if (!posix::MachineLookTime(posix::Call.sendLookMark, now)) now = posix::CoarseNs();
    posix::PresentNowAndThen(now);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        if (!posix::Usable() || posix::Call.sendGaveUp) return;
        size_t room = posix::Call.outLimit - posix::Pending();
        if (room == 0) {  // half of it out, so the queue is not shifted for every piece
            if (!posix::PutOut(posix::Call.outLimit / 2, true)) return;
            continue;
        }
        size_t size = std::min(room, left);
        posix::Append(bytes, size, now);
        bytes += size;
        left -= size;
    }
    if (posix::HeldTooLong(now)) posix::PutOut(0, false);
}

void ComPurge() {
    if (!posix::Usable()) return;
    posix::LinePump();
    posix::Call.line.ops->purge(posix::Call.line);
    posix::CharsetPurge();
    posix::Call.head = posix::Call.count = 0;
}

void ComClose() {
    if (!posix::Call.open) return;
    // What was sent goes out first, within the ending's time; the stalled
    // handler is not asked again from here.
    int64_t giveUpAt = posix::Run.giveUpAt;
    posix::Run.giveUpAt = std::min(giveUpAt, posix::MonoNs() + posix::EndingSendNs);
    posix::PutOut(0, true);
    posix::Run.giveUpAt = giveUpAt;
    // Output the caller never took must not hold the close up.
    if (posix::Call.sendGaveUp && isatty(posix::Call.line.writeFd)) tcflush(posix::Call.line.writeFd, TCOFLUSH);
    posix::Call.line.ops->close(posix::Call.line);
    posix::ForgetCall();
}

}  // namespace morvan
