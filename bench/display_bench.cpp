// The pieces of the display-speed measurement (bench/display_speed.sh):
//   display_bench caller PATHFILE TIMES   a caller on a pseudo-terminal: its
//       slave's path goes to PATHFILE, everything is read as fast as it
//       comes, and the monotonic time each end mark arrives is added to TIMES
//   display_bench write SLAVE FILE TIMES  FILE to SLAVE in one write loop;
//       its start and end times go to TIMES
//   display_bench door DROPFILE           the real door: ShowFile of
//       $MORVAN_BENCH_FILE to the caller; start and end times to
//       $MORVAN_BENCH_TIMES, then the door's own exit
#include "door/door.h"
#include "door/extras/display.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

using namespace morvan;

namespace {

// The display file's last line: what the caller waits for.
constexpr std::string_view EndMark = "MORVAN-END-OF-ART";

long long MonoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void AppendTimes(const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

int Fail(const char* what) {
    std::perror(what);
    return 1;
}

// Keeps its own slave open, so the master never reads EIO between runs.
int CallerSide(const std::string& pathFile, const std::string& times) {
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return Fail("openpty");
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::string tmp = pathFile + ".tmp";
    { std::ofstream(tmp) << name; }
    std::rename(tmp.c_str(), pathFile.c_str());
    std::string window;  // the tail of what came, for a mark split across reads
    static char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0) return Fail("read");
        window.append(buffer, static_cast<size_t>(got));
        size_t at;
        while ((at = window.find(EndMark)) != std::string::npos) {
            AppendTimes(times, std::to_string(MonoNs()));
            window.erase(0, at + EndMark.size());
        }
        if (window.size() > EndMark.size()) window.erase(0, window.size() - EndMark.size());
    }
}

int PlainWrite(const std::string& slavePath, const std::string& file, const std::string& times) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string bytes = content.str();
    int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return Fail("open");
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    long long start = MonoNs();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) return Fail("write");
        done += static_cast<size_t>(put);
    }
    AppendTimes(times, std::to_string(start) + " " + std::to_string(MonoNs()));
    close(fd);
    return 0;
}

[[noreturn]] void Door(int argc, char** argv) {
    MachineStart(argc, argv);
    DoorStartup();
    const char* file = std::getenv("MORVAN_BENCH_FILE");
    const char* times = std::getenv("MORVAN_BENCH_TIMES");
    long long start = MonoNs();
    ShowFile(file ? file : "", 1);
    long long end = MonoNs();
    if (times) AppendTimes(times, std::to_string(start) + " " + std::to_string(end));
    DoorExit();
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "caller" && argc == 4) return CallerSide(argv[2], argv[3]);
    if (what == "write" && argc == 5) return PlainWrite(argv[2], argv[3], argv[4]);
    if (what == "door" && argc == 3) Door(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: display_bench caller PATHFILE TIMES | write SLAVE FILE TIMES | door DROPFILE\n");
    return 2;
}
