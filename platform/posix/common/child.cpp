// Starting a child on a terminal, as the door's commands and the watcher's
// shell both do: the interpreter, the terminal's foreground group, the
// signals a new program expects, and an exec failure told to the parent.
#include "platform/posix/common/common.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace morvan {

namespace posix {

std::string Interpreter() {
    for (const char* variable : {"COMSPEC", "SHELL"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "/bin/sh";
}

bool GiveTerminal(int terminal, int group) {
    if (terminal < 0) return true;
    // Taking it back from the background would stop us with SIGTTOU.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    bool given = tcsetpgrp(terminal, group) == 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return given;
}

void ChildSignalsDefault() {
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGCHLD, SIGPIPE, SIGTSTP,
                    SIGTTIN, SIGTTOU})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void ExecFailed(int errorPipe) {
    int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

int ExecError(int errorPipe) {
    int error = 0;
    ssize_t got;
    do got = read(errorPipe, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(errorPipe);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace posix

}  // namespace morvan
