// How fast the door's send path shows a 1 MB ANSI file to a caller on a
// pseudo-terminal, against writing the same file to the same kind of
// pseudo-terminal with one write loop.
//
//   send_speed [path/to/send_door] [runs]
//   SEND_SPEED_WRAP='perf record -g -o /tmp/door.perf' send_speed ...
//
// The door (send_door) runs on a pseudo-terminal of its own as the
// sysop's screen, which this program drains as a terminal would, so the
// local screen is presented at its usual rate. The caller's side drains the
// line as fast as it can. A display is timed from the key that starts it to
// the last byte of the file reaching the caller. Then the door runs once
// more under strace -c -f, and once with an empty file; the difference is
// the system calls one display costs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
constexpr const char* Ready = "READY.";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ANSI art as it comes: colour changes, CP437 blocks and shades, text,
// CR LF line ends, 80 columns a row. Deterministic, and free of "READY.".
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

// Reads fd until count bytes came or it fails; the time the last one came.
Clock::time_point DrainCount(int fd, size_t count) {
    std::vector<char> buffer(65536);
    size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) got += static_cast<size_t>(n);
    }
    return Clock::now();
}

// The same file, one write loop, to a raw pseudo-terminal whose far side
// is drained as fast as the door's caller is.
double PlainWrite(const std::string& file) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    MakeRaw(slave);
    Clock::time_point end;
    std::thread reader([&] { end = DrainCount(master, file.size()); });
    Clock::time_point start = Clock::now();
    for (size_t done = 0; done < file.size();) {
        ssize_t put = write(slave, file.data() + done, file.size() - done);
        if (put > 0) done += static_cast<size_t>(put);
        else if (errno != EINTR) break;
    }
    reader.join();
    close(master);
    close(slave);
    return Seconds(end - start);
}

struct Run {
    double seconds = -1;
    int status = -1;
    size_t drawn = 0;  // bytes the sysop's terminal got while the file was shown
};

// One run of the door: READY, a key, the file, a key, the end.
Run DoorRun(const std::string& door, const std::string& dir, const std::string& file,
            size_t fileBytes, const std::string& straceOut) {
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
    winsize size{25, 80, 0, 0};
    int console = -1;
    pid_t pid = forkpty(&console, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        close(master);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("MORVAN_COM1", name, 1);
        setenv("MORVAN_SEND_FILE", file.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(120);
        std::vector<const char*> args;
        // SEND_SPEED_WRAP runs the door under a tool: "perf record -g".
        static std::vector<std::string> wrap;
        if (const char* tool = std::getenv("SEND_SPEED_WRAP"); tool && straceOut.empty()) {
            std::istringstream words(tool);
            for (std::string word; words >> word;) wrap.push_back(word);
            for (const std::string& word : wrap) args.push_back(word.c_str());
        }
        if (!straceOut.empty()) {
            for (const char* a : {"strace", "-f", "-c", "-o"}) args.push_back(a);
            args.push_back(straceOut.c_str());
        }
        args.push_back(door.c_str());
        args.push_back("DOOR.SYS");
        args.push_back(nullptr);
        execvp(args[0], const_cast<char* const*>(args.data()));
        _exit(127);
    }
    enum class Phase { WaitReady, Showing, Ending } phase = Phase::WaitReady;
    std::string seen;
    size_t shown = 0;
    Clock::time_point start, end;
    size_t drawn = 0;
    std::vector<char> buffer(65536);
    auto startShowing = [&] {
        phase = Phase::Showing;
        start = Clock::now();
        if (write(master, "g", 1) != 1) phase = Phase::Ending;
    };
    for (bool consoleOpen = true; consoleOpen;) {
        pollfd fds[2] = {{console, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, 10000) <= 0) break;  // a door that hangs ends the run
        if (fds[0].revents) {
            ssize_t n = read(console, buffer.data(), buffer.size());
            if (n <= 0) consoleOpen = false;
            else if (phase == Phase::Showing) drawn += static_cast<size_t>(n);
        }
        if (!(fds[1].revents & POLLIN)) continue;
        ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) continue;
        if (phase == Phase::WaitReady) {
            seen.append(buffer.data(), static_cast<size_t>(n));
            size_t at = seen.find(Ready);
            if (at == std::string::npos) continue;
            shown = seen.size() - at - std::strlen(Ready);  // bytes already past READY.
            startShowing();
        } else if (phase == Phase::Showing) {
            shown += static_cast<size_t>(n);
        }
        if (phase == Phase::Showing && shown >= fileBytes) {
            end = Clock::now();
            phase = Phase::Ending;
            if (write(master, "q", 1) != 1) break;
        }
    }
    if (phase == Phase::Showing && fileBytes == 0) end = start;
    int status = 0;
    kill(pid, SIGTERM);  // nothing if it has ended; a hung door is ended
    waitpid(pid, &status, 0);
    close(console);
    close(master);
    close(slave);
    Run run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.drawn = drawn;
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

void ReportSystemCalls(const std::string& door, const std::string& dir) {
    std::string full = dir + "/strace.full", empty = dir + "/strace.empty";
    Run a = DoorRun(door, dir, dir + "/ART.ANS", FileBytes, full);
    Run b = DoorRun(door, dir, dir + "/EMPTY.ANS", 0, empty);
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
    std::printf("system calls per display (strace -c -f, 1 MB run minus empty run): %ld\n", total);
    for (size_t i = 0; i < rows.size() && i < 8; ++i)
        std::printf("  %-16s %8ld\n", rows[i].second.c_str(), rows[i].first);
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::string door = argc > 1 ? argv[1] : self.substr(0, self.rfind('/') + 1) + "send_door";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (access(door.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "send_speed: no door program at %s\n", door.c_str());
        return 2;
    }
    if (door[0] != '/') door = std::string(getcwd(nullptr, 0)) + "/" + door;
    char pattern[] = "/tmp/morvan_display_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string art = AnsiArt(FileBytes);
    WriteFile(dir + "/ART.ANS", art);
    WriteFile(dir + "/EMPTY.ANS", "");
    WriteFile(dir + "/DOOR.SYS", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                                 "SOMEWHERE\r\n1\r\n1\r\nX\r\n1\r\n5\r\n01/01/99\r\n3600\r\n120\r\nGR\r\n");

    std::vector<double> plain, shown;
    size_t drawn = 0;
    for (int i = 0; i < runs; ++i) plain.push_back(PlainWrite(art));
    for (int i = 0; i < runs; ++i) {
        Run run = DoorRun(door, dir, dir + "/ART.ANS", FileBytes, "");
        if (run.seconds < 0 || run.status != 0) {
            std::fprintf(stderr, "send_speed: the door's run failed (status %d)\n", run.status);
            return 1;
        }
        shown.push_back(run.seconds);
        drawn = std::max(drawn, run.drawn);
    }
    double p = Median(plain), d = Median(shown);
    std::printf("1 MB ANSI file to a pseudo-terminal, median of %d runs:\n", runs);
    std::printf("  one write loop             %8.1f ms\n", p * 1e3);
    std::printf("  12-byte DoorPrint pieces   %8.1f ms\n", d * 1e3);
    std::printf("  ratio                      %8.2f\n", d / p);
    std::printf("  the sysop's screen meanwhile: up to %zu bytes drawn (a frame at most every 1/60 s)\n", drawn);
    ReportSystemCalls(door, dir);
    std::filesystem::remove_all(dir);
}
