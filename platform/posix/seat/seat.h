// The door's side of a headless node's seat: the Unix-domain socket
// through which morvan-watch shows the door's screen on another terminal
// and lends the door its keyboard. What the watcher shares of it (the
// messages, the directory, the sockets) is in common/seat_protocol.h.
#pragma once

#include "platform/posix/common/seat_protocol.h"

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

namespace posix {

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
bool SeatKeyboardHeld();    // a watcher held the keyboard at the last pump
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
// What the door is doing, as the listing shows it: said where each
// activity starts, and Running where it ends. While a batch file runs the
// seat is served, but a watcher's keys are dropped: the batch has no
// keyboard, and they must not answer the door's next prompt.
enum class SeatActivity { Running, WaitingForKey, AtPrompt, BatchFile };
void SeatDoing(SeatActivity activity);

}  // namespace posix

}  // namespace morvan
