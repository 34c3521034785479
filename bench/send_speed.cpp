// How fast the door's display path (ShowFile: header, display-file rule,
// 12-byte pieces, a key check after each) gets a 1 MiB ANSI file to a
// caller, against writing the very bytes the caller got in one write loop
// (as cat would) over a line of the same kind; and the door's peak memory.
//
//   send_speed [path/to/send_door] [runs]         the three lines, paired
//   send_speed --memory [path/to/send_door] [MB]  peak RSS, small and MB file
//   SEND_SPEED_WRAP='perf record -g -o /tmp/door.perf' send_speed ...
//   SEND_SPEED_MIB=16 send_speed ...             a 16 MiB file, for a profile
//
// Lines: a pseudo-terminal (the door opens its slave as a device), and a
// socketpair handed over as fd:3 with telnet on, in CP437 and in UTF-8.
// The door (send_door) runs on a pseudo-terminal of its own as the sysop's
// screen, which this program drains as a terminal would, so the local
// screen is presented at its usual rate. The caller's side reads as fast as
// it can. A display is timed from the key that starts it to the arrival of
// the door's DONE after it; the write loop from its first write to the
// arrival of its last byte. The door's CPU time (its whole run, start-up
// and an empty display included) is given beside: a loaded machine moves
// it far less than the times. Runs alternate door, write, door, write, so
// drift of a loaded machine falls on both; medians are reported. Then the
// door runs once more under strace -c -f, and once with an empty file; the
// difference is the system calls one display costs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t FileBytes = 1 << 20;
constexpr std::string_view Ready = "READY.";
constexpr std::string_view Done = "DONE.";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ANSI art as it comes: colour changes, CP437 blocks and shades, text,
// CR LF line ends, 80 columns a row. Deterministic, free of the marks.
std::string AnsiArt(size_t size) {
    static constexpr unsigned char Glyphs[] = {0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2, 0xFE, ' ', 'o', '#'};
    std::string art;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    while (art.size() < size) {
        for (int col = 0; col < 79;) {
            if (next() % 4 == 0) art += "\x1b[" + std::to_string(30 + next() % 8) + ";" +
                                        std::to_string(40 + next() % 8) + "m";
            for (unsigned run = 1 + next() % 6; run > 0 && col < 79; --run, ++col)
                art.push_back(static_cast<char>(Glyphs[next() % sizeof Glyphs]));
        }
        art += "\r\n";
    }
    art.resize(size);
    return art;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void MakeRaw(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

enum class LineKind { Pty, Telnet, Utf8 };

const char* KindName(LineKind kind) {
    switch (kind) {
    case LineKind::Pty: return "pseudo-terminal";
    case LineKind::Telnet: return "socketpair, telnet";
    case LineKind::Utf8: return "socketpair, telnet, UTF-8";
    }
    return "";
}

// The caller's line: the door's end (a device path or a descriptor) and
// the caller's.
struct Line {
    int door = -1, caller = -1;
    std::string device;  // the pseudo-terminal's slave; empty for a socket
};

Line MakeLine(LineKind kind) {
    Line line;
    if (kind == LineKind::Pty) {
        char name[128];
        if (openpty(&line.caller, &line.door, name, nullptr, nullptr) != 0) return {};
        MakeRaw(line.door);
        line.device = name;
    } else {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
        line.door = pair[0];
        line.caller = pair[1];
    }
    return line;
}

void CloseLine(Line& line) {
    if (line.door >= 0) close(line.door);
    if (line.caller >= 0) close(line.caller);
    line = {};
}

// Writes bytes to the door's end of a fresh line while the caller's end is
// read as fast as it comes; the time until the last byte has arrived.
double PlainWrite(LineKind kind, const std::string& bytes) {
    Line line = MakeLine(kind);
    if (line.caller < 0) return -1;
    Clock::time_point end;
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(line.caller, buffer.data(), buffer.size());
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) got += static_cast<size_t>(n);
        }
        end = Clock::now();
    });
    Clock::time_point start = Clock::now();
    constexpr size_t CatBuffer = 128 * 1024;  // what cat writes at a time
    for (size_t done = 0; done < bytes.size();) {
        ssize_t put = write(line.door, bytes.data() + done, std::min(CatBuffer, bytes.size() - done));
        if (put > 0) done += static_cast<size_t>(put);
        else if (errno != EINTR) break;
    }
    reader.join();
    CloseLine(line);
    return Seconds(end - start);
}

struct Run {
    double seconds = -1;
    int status = -1;
    long maxRssKb = 0;
    double cpu = -1;       // the door's user and system time, start to end
    size_t drawn = 0;      // bytes the sysop's terminal got while the file was shown
    std::string shown;     // what the caller got between READY. and DONE., when kept
};

struct DoorSetup {
    std::string door, dir, file;
    LineKind kind = LineKind::Telnet;
    std::string strace;  // strace -c's output file, or empty
    bool keep = false;   // keep what the caller got
};

[[noreturn]] void ExecDoor(const DoorSetup& s, const Line& line) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (line.device.empty()) {
        dup2(line.door, 3);
        setenv("MORVAN_COM1", "fd:3", 1);
    } else {
        setenv("MORVAN_COM1", line.device.c_str(), 1);
    }
    if (s.kind == LineKind::Utf8) setenv("MORVAN_CHARSET", "utf-8", 1);
    setenv("MORVAN_SEND_FILE", s.file.c_str(), 1);
    if (chdir(s.dir.c_str()) != 0) _exit(120);
    std::vector<std::string> words;
    // SEND_SPEED_WRAP runs the door under a tool: "perf record -g".
    if (const char* tool = std::getenv("SEND_SPEED_WRAP"); tool && s.strace.empty()) {
        std::istringstream in(tool);
        for (std::string word; in >> word;) words.push_back(word);
    }
    if (!s.strace.empty()) words = {"strace", "-f", "-c", "-o", s.strace};
    words.push_back(s.door);
    words.push_back("DOOR.SYS");
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Looks for a mark in what came, also across two reads.
struct MarkFinder {
    std::string_view mark;
    std::string tail;
    // Where the mark ends in chunk, or npos.
    size_t Find(std::string_view chunk) {
        std::string window = tail + std::string(chunk);
        size_t at = window.find(mark);
        tail = window.substr(window.size() - std::min(window.size(), mark.size() - 1));
        if (at == std::string::npos) return std::string::npos;
        return at + mark.size() - (window.size() - chunk.size());
    }
};

// One run of the door: READY, a key, the file, DONE, a key, the end.
Run DoorRun(const DoorSetup& s) {
    Line line = MakeLine(s.kind);
    if (line.caller < 0) return {};
    winsize size{25, 80, 0, 0};
    int console = -1;
    pid_t pid = forkpty(&console, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        close(line.caller);
        ExecDoor(s, line);
    }
    if (line.device.empty()) {  // the door holds its end of a socket alone
        close(line.door);
        line.door = -1;
    }
    enum class Phase { WaitReady, Showing, Ending } phase = Phase::WaitReady;
    MarkFinder ready{Ready, {}}, done{Done, {}};
    Run run;
    Clock::time_point start, end;
    std::vector<char> buffer(1 << 16);
    for (bool consoleOpen = true; consoleOpen;) {
        pollfd fds[2] = {{console, POLLIN, 0}, {line.caller, POLLIN, 0}};
        if (poll(fds, 2, 20000) <= 0) break;  // a door that hangs ends the run
        if (fds[0].revents) {
            ssize_t n = read(console, buffer.data(), buffer.size());
            if (n <= 0) consoleOpen = false;
            else if (phase == Phase::Showing) run.drawn += static_cast<size_t>(n);
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(line.caller, buffer.data(), buffer.size());
        if (n <= 0) {
            if (phase != Phase::Showing) break;
            continue;
        }
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        if (phase == Phase::WaitReady) {
            size_t at = ready.Find(chunk);
            if (at == std::string::npos) continue;
            chunk.remove_prefix(at);
            phase = Phase::Showing;
            start = Clock::now();
            if (write(line.caller, "g", 1) != 1) break;
        }
        if (phase != Phase::Showing) continue;
        size_t at = done.Find(chunk);
        if (s.keep) run.shown.append(chunk.substr(0, at == std::string::npos ? chunk.size() : at));
        if (at == std::string::npos) continue;
        end = Clock::now();
        phase = Phase::Ending;
        if (s.keep) run.shown.resize(run.shown.size() - std::min(run.shown.size(), Done.size()));
        if (write(line.caller, "q", 1) != 1) break;
    }
    int status = 0;
    rusage usage{};
    kill(pid, SIGTERM);  // nothing if it has ended; a hung door is ended
    wait4(pid, &status, 0, &usage);
    close(console);
    CloseLine(line);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    run.cpu = Seconds(std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec) +
                      std::chrono::seconds(usage.ru_stime.tv_sec) + std::chrono::microseconds(usage.ru_stime.tv_usec));
    if (phase == Phase::Ending) run.seconds = Seconds(end - start);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// calls per system call, from strace -c's table.
std::map<std::string, long> StraceCounts(const std::string& path) {
    std::map<std::string, long> counts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() < 5 || w[0].find('.') == std::string::npos || !std::isdigit(static_cast<unsigned char>(w[3][0]))) continue;
        if (w.back() == "total") continue;
        counts[w.back()] = std::atol(w[3].c_str());
    }
    return counts;
}

void ReportSystemCalls(DoorSetup s) {
    const std::string full = s.dir + "/strace.full", empty = s.dir + "/strace.empty";
    s.strace = full;
    Run a = DoorRun(s);
    s.strace = empty;
    s.file = s.dir + "/EMPTY.ANS";
    Run b = DoorRun(s);
    if (a.seconds < 0 || b.seconds < 0) {
        std::printf("system calls: strace runs failed (is strace installed?)\n");
        return;
    }
    std::map<std::string, long> withFile = StraceCounts(full), without = StraceCounts(empty);
    std::vector<std::pair<long, std::string>> rows;
    long total = 0;
    for (const auto& [name, calls] : withFile) {
        long extra = calls - (without.count(name) ? without[name] : 0);
        total += extra;
        if (extra > 0) rows.emplace_back(extra, name);
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("system calls per display (%s; strace -c -f, 1 MiB run minus empty run): %ld\n",
                KindName(s.kind), total);
    for (size_t i = 0; i < rows.size() && i < 6; ++i)
        std::printf("  %-16s %8ld\n", rows[i].second.c_str(), rows[i].first);
}

std::string MakeDir() {
    char pattern[] = "/tmp/morvan_send_XXXXXX";
    std::string dir = mkdtemp(pattern);
    WriteFile(dir + "/EMPTY.ANS", "");
    WriteFile(dir + "/DOOR.SYS", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                                 "SOMEWHERE\r\n1\r\n1\r\nX\r\n1\r\n5\r\n01/01/99\r\n3600\r\n120\r\nGR\r\n");
    return dir;
}

int Speed(const std::string& door, int runs) {
    const std::string dir = MakeDir();
    const char* mib = std::getenv("SEND_SPEED_MIB");  // a bigger file, for a profile
    WriteFile(dir + "/ART.ANS", AnsiArt(FileBytes * static_cast<size_t>(std::max(1, mib ? std::atoi(mib) : 1))));
    std::printf("ShowFile of a 1 MiB ANSI file, against writing the bytes the caller got;\n"
                "medians of %d paired runs (door, write, door, write, ...)\n", runs);
    std::printf("  %-28s %10s %10s %7s %10s %10s\n", "line", "write ms", "door ms", "ratio", "door CPU", "door RSS");
    DoorSetup setup{door, dir, dir + "/ART.ANS", LineKind::Telnet, {}, false};
    for (LineKind kind : {LineKind::Pty, LineKind::Telnet, LineKind::Utf8}) {
        setup.kind = kind;
        setup.keep = true;
        Run first = DoorRun(setup);  // what the caller gets, for the write loop
        setup.keep = false;
        if (first.seconds < 0 || first.status != 0) {
            std::fprintf(stderr, "send_speed: the door's run on the %s failed (status %d)\n",
                         KindName(kind), first.status);
            return 1;
        }
        std::vector<double> plain, shown, cpu;
        long rss = first.maxRssKb;
        for (int i = 0; i < runs; ++i) {
            Run run = DoorRun(setup);
            if (run.seconds < 0 || run.status != 0) return 1;
            shown.push_back(run.seconds);
            cpu.push_back(run.cpu);
            rss = std::max(rss, run.maxRssKb);
            plain.push_back(PlainWrite(kind, first.shown));
        }
        const double p = Median(plain), d = Median(shown);
        std::printf("  %-28s %10.2f %10.2f %6.2fx %7.2f ms %7ld KB   (%zu bytes)\n", KindName(kind), p * 1e3,
                    d * 1e3, d / p, Median(cpu) * 1e3, rss, first.shown.size());
    }
    setup.kind = LineKind::Telnet;
    setup.file = dir + "/EMPTY.ANS";
    std::vector<double> idle;
    for (int i = 0; i < runs; ++i) idle.push_back(DoorRun(setup).cpu);
    std::printf("  door CPU with an empty file (%s): %.2f ms\n", KindName(setup.kind), Median(idle) * 1e3);
    setup.file = dir + "/ART.ANS";
    ReportSystemCalls(setup);
    std::filesystem::remove_all(dir);
    return 0;
}

// The door's peak resident memory showing a small file and a big one.
int Memory(const std::string& door, size_t megabytes) {
    const std::string dir = MakeDir();
    const std::string art = AnsiArt(FileBytes);
    {
        std::ofstream big(dir + "/BIG.ANS", std::ios::binary);
        for (size_t i = 0; i < megabytes; ++i) big << art;
    }
    WriteFile(dir + "/SMALL.ANS", art.substr(0, 4096));
    std::printf("peak resident memory of the door (socketpair, telnet):\n");
    for (const char* name : {"SMALL.ANS", "BIG.ANS"}) {
        DoorSetup setup{door, dir, dir + "/" + name, LineKind::Telnet, {}, false};
        Run run = DoorRun(setup);
        if (run.seconds < 0 || run.status != 0) {
            std::fprintf(stderr, "send_speed: the door's run with %s failed\n", name);
            return 1;
        }
        std::printf("  %-10s %10ju bytes %8ld KB max RSS %9.1f ms\n", name,
                    static_cast<uintmax_t>(std::filesystem::file_size(setup.file)), run.maxRssKb,
                    run.seconds * 1e3);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

std::string DoorPath(const std::string& self, const char* given) {
    std::string door = given ? given : self.substr(0, self.rfind('/') + 1) + "send_door";
    if (door[0] != '/') door = std::filesystem::absolute(door).string();
    return door;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const bool memory = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
    const int first = memory ? 2 : 1;
    const std::string door = DoorPath(argv[0], argc > first ? argv[first] : nullptr);
    if (access(door.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "send_speed: no door program at %s\n", door.c_str());
        return 2;
    }
    const int count = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 0;
    return memory ? Memory(door, count ? static_cast<size_t>(count) : 100) : Speed(door, count ? count : 7);
}
