// What the pieces of the door's machine share among themselves; the door
// never sees this header. What morvan-watch shares too is in
// common/common.h.
#pragma once

#include "platform/calllog.h"
#include "platform/posix/common/common.h"
#include "platform/cp437.h"

#include <poll.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

namespace posix {

// ---- Clock (clock.cpp) -------------------------------------------------
int32_t TickOfDay(int64_t nsSinceMidnight);  // wrapped into one day
int64_t TickIndex();  // ticks since the local midnight at start, never wraps
int64_t TickDeadline(int64_t tick);  // monotonic ns at which tick begins
void ClockStart();
// The clock as if the local time of day had been nsOfDay at mono: for tests.
void ClockStartAt(int64_t nsOfDay, int64_t mono);

// ---- Waiting (wait.cpp) ------------------------------------------------
// Every poll of the door passes here first: signals, a due frame, input.
void MachinePoll();
// The time the last MachinePoll read, when nothing waited since: given
// once after each MachinePoll to each caller, by the mark it keeps, so
// that a display's send, carrier look and tick count after every piece
// share the poll's clock read instead of making their own.
bool MachineLookTime(uint32_t& mark, int64_t& nowNs);
// What the line has, read only when a poll made now says there is
// something: the carrier's look.
void LineLook();
// Waits in poll() until the deadline, reading input and handling signals
// meanwhile; with stopOnInput it returns as soon as new input came.
void WaitUntil(int64_t deadlineNs, bool stopOnInput);
// One poll of everything and of fd for events, until the deadline at the
// latest (input, a signal or a child's end wake it sooner); what came is
// read. True when fd was ready.
bool WaitOnce(int64_t deadlineNs, int fd = -1, short events = 0);
void SleepUntil(int64_t deadlineNs);
// poll() for every wait of the machine: a failure other than EINTR is
// reported once and becomes a short sleep (-1), so no wait ends early or
// spins on it; otherwise the count of ready descriptors.
int MachinePollFds(pollfd* fds, nfds_t count, int timeoutMs);

// ---- Signals (signals.cpp) ---------------------------------------------
void SignalsStart();
int SignalFd();       // read end of the wake-up pipe, -1 before start
bool HangupSignalled();
// Drains the wake-up pipe and acts on what the signals left: a resize, or
// the door's hang-up or terminate handler (once, never nested).
void ServiceSignals();
// While a command runs its process group gets the ending signals instead.
void SetCommandGroup(int pgid);
// What of a command's group is left this long after it was told to stop
// is killed.
inline constexpr int64_t CommandGraceNs = 500 * NsPerMs;
// The door or the program ends: an ending signal from now on is drained,
// not acted on, so the end that runs is not overtaken by another.
void SignalsEnding();
int TakeForwardSignal();  // an ending signal that arrived meanwhile, or 0
bool SignalsEnded();      // the door or the program ends
// The door's live descendants each get sig (and SIGCONT) once; SIGKILL
// always. How many were found alive. Safe in a signal handler.
size_t SignalDescendants(int sig);
// sig to every descendant, and SIGKILL to what is left after the grace;
// safe in a signal handler.
void EndDescendants(int sig);

// ---- The sysop's terminal (terminal.cpp) -------------------------------
void SysopTerminalAllow();   // from MachineStart: tests of the pieces never draw
bool SysopTerminalActive();  // decides on first use
bool SysopTerminalDecided();
int SysopTerminalFd();       // -1 when headless
void SysopTerminalCheckLine();  // after a line opened: headless if it is the same device
// Normal mode for a command: on the terminal's own screen, or (inPlace)
// over the door's screen from the page's cursor on.
void SysopTerminalHandBack(bool inPlace = false);
int SysopTerminalCommandFd();   // the terminal while a command has it, else -1
void SysopTerminalTakeBack();
void SysopTerminalResized();
void SysopTerminalLost();       // the terminal went away under us
void SysopTerminalStalled();    // the terminal took nothing for long: as if gone
void SysopTerminalRestore();    // end of the program
void SysopTerminalRestoreAsync();  // from a signal handler
// Device numbers: the terminal a descriptor leads to (following /dev/tty
// to the real one), or false when it is no terminal.
bool TerminalDevice(int fd, uint64_t& device);
// A BBS started the door for a call on that terminal, its standard I/O (it
// leads the terminal's session, or a BBS's door variable is set): the
// terminal is the caller's, whatever line the settings name.
bool BbsStartedOnTerminal(uint64_t device);

// ---- Presenter (presenter.cpp) -----------------------------------------
void Present(bool force);   // draws what changed, at most ~60 times a second
void PresentAt(int64_t nowNs);  // Present(false), the clock already read
int64_t PresentDue();       // when a pending frame is due, INT64_MAX if none
// Where curses writes for the door's console: a memory file, sent on from
// there as the terminal takes it; null when none could be made.
FILE* PresenterStream();
bool PresenterWaiting();  // some of what was drawn has not reached the terminal
int PresenterPollFd();    // the terminal while output waits for it, else -1
void PresenterSend();     // what the terminal takes now, never waiting
// Waits until the terminal took everything: at most until it has taken
// nothing for 10 s (then it is gone), or once ending for a second in all.
bool PresenterDrain();
void PresenterForget();     // what waits is dropped
void PresenterSendAsync();  // from a signal handler: what the terminal takes now
// ---- Glyphs (platform/cp437.cpp, shared with the door) -----------------
using ::morvan::Cp437Code;
using ::morvan::Cp437FromUnicode;
using ::morvan::Cp437Glyph;
using ::morvan::Cp437Utf8;

// ---- Keyboard (keyboard.cpp) -------------------------------------------
void KeyboardRead();  // reads and decodes what the terminal has: the wait's source
void KeyboardExpire(int64_t nowNs);  // a sequence whose ESC delay is over ends
bool KeyboardPollable();    // its descriptor may be polled (room for keys)
int64_t KeyboardDeadline();
void KeyboardDiscard();
void KeyboardInject(DecodedKey key);  // a key from a watcher's keyboard (seat.cpp)
size_t KeyboardRoom();  // how many keys KeyboardInject takes now
// The door is at work (a key or a line byte taken, something sent): the key
// polls that find nothing count afresh before they yield.
void IdleCountReset();

// ---- Line (line.cpp) ---------------------------------------------------
int LinePollFd();  // descriptor to poll, -1 if none is wanted
short LinePollEvents();  // for input, or only for a hang-up when the buffer is full
void LinePump();   // reads what is available into the receive buffer
bool LineSameTerminal(uint64_t device);  // the open line is that terminal
bool FossilPort(int16_t port);  // MORVAN_COM<port> names a descriptor
bool LineOwnsDescriptor(int fd);  // fd leads to the caller's line
void LineCloseInChild();  // in a command's child: the line is not its to have
void LineRestoreAsync();
void LineFlush();        // everything sent goes out now: before a wait, a command, the end
// At a poll, the clock as it read it: what has waited a frame goes out as
// the line takes it.
void LineFlushDue(int64_t nowNs);
void LinePurgeOutput();  // drops what was sent and not yet taken

// ---- The program (machine.cpp) ----------------------------------------
const std::vector<std::string>& ReportsSoFar();  // MachineReport's, not yet written
bool OpenWhenStarted(int fd);  // open before the door opened anything of its own
// What the messages on standard error start with: the running program's
// name, so a door built on the library speaks as itself.
std::string MessagePrefix();
std::string CommandTailOf(int argc, char** argv);  // the arguments as DOS's tail
// The door's own messages: standard error, which reaches the BBS's log,
// unless standard error is the caller's line; then the system log (under
// the program's name) and the call log have them. notice: not an error.
void TellSysop(const std::string& message, bool notice = false);
void MessagesSeeLine();  // at the line's open: is standard error that line?

// ---- Call log (calllog.cpp) -------------------------------------------
void CallLogWrite(int16_t status);        // once, at the program's end
void CallLogMessage(std::string_view message);  // a stamped message line, when a log is set
bool CallViewNow(CallView& view);  // false until the door described the call

// ---- Files (files.cpp) -------------------------------------------------
void FilesStart();  // remembers the start directory for drive C:
// The host path of a DOS-style name, each component matched without
// regard to case; empty when some component does not exist.
std::string ResolveDosName(std::string_view name);
std::string DosDriveDirectory(char drive);  // empty when the drive is unknown
bool SameIgnoringCase(std::string_view a, std::string_view b);  // ASCII letters only

}  // namespace posix

}  // namespace morvan
