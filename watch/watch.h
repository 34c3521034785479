// morvan-watch's two jobs: listing the running doors, and sitting at one.
#pragma once

#include <csignal>
#include <string>

int ListDoors();                        // exit status
int AttachTo(const std::string& name);  // exit status
// Runs the sysop's shell on the terminal tty until it ends; wakeFd is
// written to by SIGCHLD and the ending signals, which set stop. Empty, or
// the interpreter TAB why it could not start.
std::string RunShellOn(int tty, int wakeFd, const volatile sig_atomic_t& stop);
