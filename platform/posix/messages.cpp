// Where the door's own messages go: standard error, which reaches the
// BBS's log, unless standard error is the caller's line; then the system
// log (under the program's name) and the call log have them, so a caller
// never reads what was meant for the sysop.
#include "platform/posix/posix.h"
#include "platform/posix/line/line.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace morvan {

namespace {

bool ErrorWasLine = false;  // seen while the line was open

// One terminal (by device), or one pipe, socket or file (by inode).
bool SameStream(int a, int b) {
    uint64_t deviceA = 0, deviceB = 0;
    if (posix::TerminalDevice(a, deviceA)) return posix::TerminalDevice(b, deviceB) && deviceA == deviceB;
    struct stat sa{}, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Before a line is open (a start that failed) the one the settings name
// tells, where it is a descriptor; a BBS that started the door on its
// terminal without saying so (a handle of -1) has its caller there too.
bool ErrorIsLine() {
    if (ErrorWasLine || posix::LineOwnsDescriptor(2)) return true;
    uint64_t device = 0;
    if (posix::TerminalDevice(2, device) && posix::BbsStartedOnTerminal(device)) return true;
    posix::LineDescription line;
    std::string error;
    if (!posix::DescribePortLine(1, line, error) || line.form != posix::LineForm::Descriptor) return false;
    if (line.descriptor < 0 || !posix::OpenWhenStarted(line.descriptor)) return false;
    return SameStream(2, line.descriptor) || (line.descriptor == 0 && SameStream(2, 1));
}

void SystemLog(const std::string& message, bool notice) {
    static bool opened = false;
    if (!opened) openlog(program_invocation_short_name, LOG_PID, LOG_USER);
    opened = true;
    syslog(notice ? LOG_NOTICE : LOG_ERR, "%s", message.c_str());
}

}  // namespace

void posix::MessagesSeeLine() {
    if (LineOwnsDescriptor(2)) ErrorWasLine = true;
}

void posix::TellSysop(const std::string& message, bool notice) {
    if (ErrorIsLine()) {
        SystemLog(message, notice);
        CallLogMessage(message);
        return;
    }
    std::string text = MessagePrefix() + message + "\n";
    std::fflush(stderr);
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
}

}  // namespace morvan
