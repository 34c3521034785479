// Taking hold of the line a port's setting names, and checking that it is
// one: a device path must be a terminal, a descriptor a socket, pipe or
// terminal. Anything else is refused before a byte is written to it. The
// kind found picks the line's row of operations.
#include "platform/posix/line/line.h"

#include "platform/posix/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace morvan {

namespace posix {

namespace {

struct KindRow {
    LineKind kind;
    const LineOps* ops;
};

constexpr std::array<KindRow, 5> Kinds = {{
    {LineKind::TtyDevice, &TtyLineOps},
    {LineKind::DescriptorTerminal, &TerminalLineOps},
    {LineKind::DescriptorSocket, &SocketLineOps},
    {LineKind::TelnetSocket, &TelnetLineOps},
    {LineKind::DescriptorPipe, &PipeLineOps},
}};

std::string NotALine(const std::string& name, const LineDescription& line) {
    std::string text = name + (line.form == LineForm::Device ? " is not a serial line or terminal"
                                                             : " is not a socket, pipe or terminal");
    return line.source == name ? text : text + " (" + line.source + ")";
}

const LineOps* OpsFor(LineKind kind) {
    for (const KindRow& row : Kinds)
        if (row.kind == kind) return row.ops;
    return nullptr;
}

enum class FdType { Terminal, Socket, Pipe, Other, Closed };

// A descriptor the door opened itself (its wake pipe, the console, the
// system log) is never the caller's, whatever number it got.
FdType TypeOf(int fd) {
    struct stat st{};
    if (fd < 0 || !OpenWhenStarted(fd) || fstat(fd, &st) != 0) return FdType::Closed;
    if (S_ISSOCK(st.st_mode)) return FdType::Socket;
    if (S_ISFIFO(st.st_mode)) return FdType::Pipe;
    if (S_ISCHR(st.st_mode) && isatty(fd)) return FdType::Terminal;
    return FdType::Other;
}

bool AcquireDevice(const LineDescription& description, Line& line, std::string& error) {
    const std::string& path = description.path;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        error = NotALine(path, description);
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd)) {  // /dev/null and other character devices
        close(fd);
        error = NotALine(path, description);
        return false;
    }
    line.kind = LineKind::TtyDevice;
    line.readFd = line.writeFd = line.ownFd = fd;
    return true;
}

bool AcquireDescriptor(const LineDescription& description, Line& line, std::string& error) {
    int fd = description.descriptor;
    std::string name = "fd:" + std::to_string(fd);
    line.readFd = line.handedFd = fd;
    line.writeFd = fd == 0 ? 1 : fd;  // fd:0 is standard input and output
    FdType in = TypeOf(line.readFd), out = TypeOf(line.writeFd);
    if ((in == FdType::Closed || out == FdType::Closed) && description.fromDropFile) {
        error = "the drop file's handle " + std::to_string(fd) +
                " is not a descriptor the BBS handed over (a BBS that runs its doors on"
                " standard input and output needs MORVAN_LINE=fd:0)";
        return false;
    }
    if (in == FdType::Closed || out == FdType::Closed) {
        error = "cannot open " + name + ": descriptor not open";
        return false;
    }
    if (in == FdType::Other || out == FdType::Other) {
        error = NotALine(name, description);
        return false;
    }
    if (in == FdType::Socket && out == FdType::Socket)
        line.kind = description.telnet ? LineKind::TelnetSocket : LineKind::DescriptorSocket;
    else if (in == FdType::Terminal && out == FdType::Terminal)
        line.kind = LineKind::DescriptorTerminal;
    else
        line.kind = LineKind::DescriptorPipe;  // asks poll() before each call: fits any of them
    return true;
}

}  // namespace

bool AcquireLine(const LineDescription& description, Line& line, std::string& error) {
    bool acquired = description.form == LineForm::Device ? AcquireDevice(description, line, error)
                                                         : AcquireDescriptor(description, line, error);
    if (acquired) line.ops = OpsFor(line.kind);
    return acquired;
}

}  // namespace posix

}  // namespace morvan
