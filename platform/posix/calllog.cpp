// The call log on the real machine: one line per call, appended with a
// single write so that doors on other nodes never land inside it. MORVAN_LOG
// names the file; without it the line goes where the door's messages go.
// The log never holds the door: it is opened and written without waiting,
// and a line goes whole or not at all.
#include "platform/posix/posix.h"

#include "platform/calllog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace morvan {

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

const char* LogPath() {
    const char* path = std::getenv("MORVAN_LOG");
    return path && *path ? path : nullptr;
}

// A link is not followed (one planted in a shared directory must not make
// the door append elsewhere), and only a file or a named pipe is a log.
// Non-blocking throughout: a pipe nobody reads, or one whose reader
// stopped, cannot hold the door's end.
int OpenLog(const char* path, std::string& why) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                  0640);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link, refused"
              : errno == ENXIO ? "it is a named pipe nobody reads"
                               : std::strerror(errno);
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        close(fd);
        why = "it is not a regular file or a named pipe, refused";
        return -1;
    }
    return fd;
}

// What a short write put at the file's end is taken back, unless another
// node appended behind it meanwhile; a pipe's part line cannot be.
void UndoPart(int fd, ssize_t put) {
    struct stat st{};
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end) return;
    int ignored = ftruncate(fd, end - put);
    (void)ignored;
}

bool WriteWhole(int fd, const std::string& line, std::string& why) {
    ssize_t put;
    do put = write(fd, line.data(), line.size());
    while (put < 0 && errno == EINTR);
    if (put == static_cast<ssize_t>(line.size())) return true;
    if (put < 0) {
        why = errno == EAGAIN ? "its reader takes nothing" : std::strerror(errno);
        return false;
    }
    UndoPart(fd, put);
    why = "only part of the line fitted (the disk is full?)";
    return false;
}

enum class Appended { Whole, NotOpened, Lost };

// The line appended whole to the log at path, or why not.
Appended Append(const char* path, const std::string& line, std::string& why) {
    int fd = OpenLog(path, why);
    if (fd < 0) return Appended::NotOpened;
    bool whole = WriteWhole(fd, line, why);
    close(fd);
    return whole ? Appended::Whole : Appended::Lost;
}

// The whole line, stamped.
std::string CallLogText(int16_t status) {
    if (!LogLine) return {};
    return Stamp(Started) + " pid=" + std::to_string(getpid()) + " " + LogLine(status) + "\n";
}

// Control bytes, quotes and backslashes escaped, so a message stays one
// line with no field of its own inside.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void CallLogWrite(int16_t status) {
    if (Written || !LogLine) return;
    Written = true;
    std::string line = CallLogText(status);
    std::string why;
    const char* path = LogPath();
    if (!path) {
        line.pop_back();  // its line end: a message has its own
        TellSysop("call " + line, true);
        return;
    }
    const Appended appended = Append(path, line, why);
    if (appended == Appended::Whole) return;
    line.pop_back();
    if (appended == Appended::NotOpened)
        TellSysop("cannot open the call log " + std::string(path) + " (" + why + "); the call was: " + line);
    else
        TellSysop("the call log " + std::string(path) + " lost this call's line (" + why + "): " + line);
}

void CallLogMessage(std::string_view message) {
    const char* path = LogPath();
    if (!path) return;
    std::string why;
    Append(path, Stamp(time(nullptr)) + " pid=" + std::to_string(getpid()) + " message=\"" +
                     Escaped(message) + "\"\n",
           why);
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

}  // namespace morvan
