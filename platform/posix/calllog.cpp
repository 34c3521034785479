// The call log on the real machine: one line per call, appended with a
// single write so that a crash loses at most the line it never wrote and
// doors on other nodes never land inside it. MORVAN_LOG names the file;
// without it the line goes to standard error, which reaches the BBS's log.
#include "platform/posix/posix.h"

#include "platform/calllog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace posix {

namespace {

std::string (*LogLine)(int16_t) = nullptr;
CallView (*View)() = nullptr;
time_t Started = 0;
bool Written = false;

std::string Stamp(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char text[40];
    size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return std::string(text, length);
}

// A named pipe that nobody reads would hold the door's ending for ever:
// it counts as a log that cannot be opened. Once open, writes wait as usual.
int OpenLog(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string CallLogText(int16_t status) {
    if (!LogLine) return {};
    return Stamp(Started) + " pid=" + std::to_string(getpid()) + " " + LogLine(status) + "\n";
}

void CallLogWrite(int16_t status) {
    if (Written || !LogLine) return;
    Written = true;
    std::string line = CallLogText(status);
    const char* path = std::getenv("MORVAN_LOG");
    int fd = 2;
    if (path && *path) {
        fd = OpenLog(path);
        if (fd < 0) {
            line = MessagePrefix() + "cannot open the call log " + std::string(path) + "; the call was: " + line;
            fd = 2;
        }
    } else {
        line = MessagePrefix() + "call " + line;
    }
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    if (fd != 2) close(fd);
}

bool CallViewNow(CallView& view) {
    if (!View) return false;
    view = View();
    return true;
}

}  // namespace posix

void MachineSetCallReport(std::string (*logLine)(int16_t status), CallView (*view)()) {
    posix::LogLine = logLine;
    posix::View = view;
    posix::Started = time(nullptr);
    posix::Written = false;
}
