// A headless node's seat: the Unix-domain socket through which morvan-watch
// shows the door's screen on another terminal and lends the door its
// keyboard. The door side lives in seat.cpp; the message format and the
// directory are shared with the watcher (watch/).
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace posix {

// Messages both ways: a type byte, a 16-bit little-endian payload length,
// the payload.
enum SeatMessage : uint8_t {
    SeatHello = 'H',    // watcher: SeatSit or SeatList
    SeatKeys = 'K',     // watcher: keys, 3 bytes each (code LE 16, alt 0/1)
    SeatFrame = 'F',    // door: the page, then the cursor's row0 and col0
    SeatRole = 'R',     // door: SeatHolds or SeatLooks
    SeatInfo = 'I',     // door: the listing's fields, tab-separated
    SeatBye = 'B',      // door: it ends; the payload says why
    SeatRefused = 'X',  // door: this peer may not sit here; why
    SeatShell = 'S',    // door: run the sysop's shell on your terminal now
    SeatShellDone = 'D',  // watcher: it ended; or interpreter TAB why it did not start
};
inline constexpr uint8_t SeatSit = 'w';
inline constexpr uint8_t SeatList = 'l';
inline constexpr uint8_t SeatHolds = 'k';
inline constexpr uint8_t SeatLooks = 'l';
inline constexpr size_t SeatHeader = 3;
inline constexpr size_t SeatLargestPayload = 8192;
inline constexpr size_t SeatFieldLargest = 256;  // of the listing's texts

std::string SeatPacket(uint8_t type, std::string_view payload);
// One key of a SeatKeys payload, as the door's keyboard gives it.
std::string SeatKey(int16_t code, bool alt);
// Takes one whole message off the front of buffer; false when none is
// complete yet. A payload past the largest sets broken.
bool SeatTake(std::string& buffer, uint8_t& type, std::string& payload, bool& broken);

// MORVAN_SEAT_DIR, else $XDG_RUNTIME_DIR/morvan, else /tmp/morvan-<uid>.
std::string SeatDirectory();
// Whoever may sit at this user's doors: the same user, or root.
bool SeatPeerAllowed(int fd);
// Names as the doors give them: digits, or at most letters and - _ .
bool SeatPlainName(const std::string& name);
// The owner of the seat directory dir when it is a real directory that
// nobody else can change; false with why otherwise.
bool SeatDirectoryOwner(const std::string& dir, uid_t& owner, std::string& why);
// The watcher's side: connects to the door named name, which must sit in
// a seat directory of this user's (root may sit at anyone's) and be run by
// that directory's owner or root, or the sysop's keys could go to whoever
// squatted there. -1 with the reason in error.
int SeatConnect(const std::string& name, std::string& error);

// ---- The door's side -------------------------------------------------
// Offers the seat once the door runs headless and has described its call;
// accepts, reads and writes without ever blocking. True when keys came or
// the keyboard's holder left. Not urgent, it looks every 10 ms at most.
// nowNs: the clock as the caller just read it (0: read it here).
bool SeatPump(bool urgent, int64_t nowNs = 0);
int SeatPollFds(pollfd* fds, int room);  // what to poll; how many were added
// After a wait's poll over those descriptors: pumps when they had news.
bool SeatWaited(const pollfd* fds, int count);
int64_t SeatDue();          // when a frame is due, INT64_MAX if none
bool SeatKeyboardHeld();    // a watcher holds the keyboard now
void SeatPromptAsked();     // the console's line input is waiting
void SeatClose(std::string_view why);  // the door ends: tell and remove
void SeatRemoveAsync();     // from a signal handler: remove the socket
std::string SeatPath();     // empty while no seat is offered
int SeatWatchers();

// The sysop's shell on the terminal of the watcher holding the keyboard:
// the page as it is now and the word to start go to that watcher; false
// when nobody holds the keyboard. The door waits while it runs.
bool SeatShellStart();
bool SeatShellRunning();        // not yet said to be over, and still there
std::string SeatShellFailure();  // after it: interpreter TAB why, or empty
void SeatShellAbandon();         // the door stops waiting (its call ends)
// While a batch file runs the seat is served, but a watcher's keys are
// dropped: the batch has no keyboard, and they must not answer the door's
// next prompt.
void SeatCommandRuns(bool running);

}  // namespace posix
