// The sysop's shell on the watcher's own terminal: the command interpreter
// of the watcher's environment (COMSPEC, else SHELL, else /bin/sh), in a
// process group of its own that has the terminal until it ends.
#include "watch/watch.h"

#include "platform/posix/common/common.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace morvan {

namespace {

[[noreturn]] void Start(const std::string& interpreter, int tty, int errorPipe) {
    setpgid(0, 0);
    posix::ChildSignalsDefault();
    int terminal = fcntl(tty, F_DUPFD_CLOEXEC, 3);  // clear of the numbers it becomes
    for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
    execlp(interpreter.c_str(), interpreter.c_str(), static_cast<char*>(nullptr));
    posix::ExecFailed(errorPipe);
}

// Until the shell's leader ends. An ending signal to the watcher hangs the
// shell up, so that nothing of it outlives the watcher.
void Await(pid_t pid, int wakeFd, const volatile sig_atomic_t& stop) {
    bool hungUp = false;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (done == pid && WIFSTOPPED(status)) {
            kill(-pid, SIGCONT);  // nobody here to take a stopped job over
            continue;
        }
        if (done == pid || (done < 0 && errno != EINTR)) return;
        if (stop && !hungUp) {
            hungUp = true;
            kill(-pid, SIGHUP);
            kill(-pid, SIGCONT);
        }
        pollfd wake{wakeFd, POLLIN, 0};  // SIGCHLD and the ending signals write to it
        poll(&wake, 1, -1);
        char drain[64];
        while (read(wakeFd, drain, sizeof drain) > 0) {}
    }
}

}  // namespace

std::string RunShellOn(int tty, int wakeFd, const volatile sig_atomic_t& stop) {
    std::string interpreter = posix::Interpreter();
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return interpreter + "\t" + std::strerror(errno);
    pid_t pid = fork();
    if (pid == 0) Start(interpreter, tty, errorPipe[1]);
    close(errorPipe[1]);
    if (pid < 0) {
        int error = errno;
        close(errorPipe[0]);
        return interpreter + "\t" + std::strerror(error);
    }
    setpgid(pid, pid);
    posix::GiveTerminal(tty, pid);
    int error = posix::ExecError(errorPipe[0]);
    Await(pid, wakeFd, stop);
    posix::GiveTerminal(tty, getpgrp());
    return error != 0 ? interpreter + "\t" + std::strerror(error) : std::string();
}

}  // namespace morvan
