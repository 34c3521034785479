// morvan-watch's jobs: listing the running doors, sitting at one, and
// waiting for a node's next door to sit at it.
#pragma once

#include <csignal>
#include <string>

namespace morvan {

int ListDoors();                          // exit status
int AttachTo(const std::string& name);    // exit status
int AttachNext(const std::string& node);  // exit status
// Waits in the seat directory until the next door on node calls, and gives
// its connection (the door has seated this watcher) with what it sent so
// far in received. -1 once stop is set (wakeFd is written to then), or
// with why in error when the wait cannot begin.
int AwaitNextDoor(const std::string& node, int wakeFd, const volatile sig_atomic_t& stop,
                  std::string& received, std::string& error);
// Runs the sysop's shell on the terminal tty until it ends; wakeFd is
// written to by SIGCHLD and the ending signals, which set stop. Empty, or
// the interpreter TAB why it could not start.
std::string RunShellOn(int tty, int wakeFd, const volatile sig_atomic_t& stop);

}  // namespace morvan
