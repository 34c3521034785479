// Listing the running doors: each seat in the directory is asked for its
// call, and answers with one line; a watcher waiting for a node's next
// door says that it waits.
#include "watch/watch.h"

#include "platform/cp437.h"
#include "platform/posix/common/common.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

namespace {

constexpr int AnswerMs = 500;  // a door that takes longer is busy (or stuck)

// The caller's fields are code page 437 from a drop file: shown as
// Unicode, with control characters made harmless for the terminal.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<uint8_t>(c);
        out += byte < 0x20 || byte == 0x7F ? std::string_view("?") : Cp437Utf8(byte);
    }
    return out;
}

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(text.substr(start, tab - start));
    fields.push_back(text.substr(start));
    while (fields.size() < 5) fields.emplace_back();
    return fields;
}

// One message from the seat within the time a door has to answer.
bool Answer(int fd, uint8_t& type, std::string& payload) {
    std::string buffer;
    bool broken = false;
    for (;;) {
        if (posix::SeatTake(buffer, type, payload, broken)) return true;
        if (broken) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, AnswerMs) <= 0) return false;
        char chunk[4096];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

// False when nothing was listed: the seat of a door (or the socket of a
// waiting watcher) that is gone without tidying (only SIGKILL leaves one)
// is passed over.
bool ListOne(const std::string& name) {
    std::string node = posix::SeatNextNode(name);
    const std::string& shown = node.empty() ? name : node;
    std::string error;
    int fd = posix::SeatConnect(name, error);
    if (fd < 0) {
        if (errno == ECONNREFUSED) return false;
        std::printf("%-6s (%s)\n", shown.c_str(), error.c_str());
        return true;
    }
    std::string hello = posix::SeatPacket(posix::SeatHello, std::string(1, char(posix::SeatList)));
    uint8_t type = 0;
    std::string payload;
    // A refusal may already have closed the seat's end: read it anyway.
    ssize_t sent = send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    (void)sent;
    if (!Answer(fd, type, payload)) {
        std::printf("%-6s (busy: no answer)\n", shown.c_str());
    } else if (type == posix::SeatRefused) {
        std::printf("%-6s (refused: %s)\n", shown.c_str(), Shown(payload).c_str());
    } else if (type == posix::SeatInfo && !node.empty()) {
        std::printf("%-6s a watcher waits for the next door on this node\n", shown.c_str());
    } else if (type == posix::SeatInfo) {
        std::vector<std::string> f = Fields(payload);
        std::printf("%-6s %-24s %-20s %4s min  %s  (%s watching)\n", name.c_str(),
                    Shown(f[0]).c_str(), Shown(f[1]).c_str(), f[2].c_str(), Shown(f[3]).c_str(),
                    f[4].c_str());
    }
    close(fd);
    return true;
}

// By node, numbers in their order; a node's waiting watcher after its door.
bool NumberedBefore(const std::string& a, const std::string& b) {
    std::string nodeA = posix::SeatNextNode(a), nodeB = posix::SeatNextNode(b);
    const std::string& keyA = nodeA.empty() ? a : nodeA;
    const std::string& keyB = nodeB.empty() ? b : nodeB;
    if (keyA == keyB) return nodeA.empty() && !nodeB.empty();
    bool digitsA = std::all_of(keyA.begin(), keyA.end(), ::isdigit);
    bool digitsB = std::all_of(keyB.begin(), keyB.end(), ::isdigit);
    if (digitsA && digitsB && keyA.size() != keyB.size()) return keyA.size() < keyB.size();
    return keyA < keyB;
}

}  // namespace

int ListDoors() {
    std::string dir = posix::SeatDirectory();
    uid_t owner = geteuid();
    std::string why;
    // Whoever could change the directory could list doors of their own.
    if (access(dir.c_str(), F_OK) == 0 && !posix::SeatDirectoryTrusted(dir, owner, why)) {
        std::fprintf(stderr, "morvan-watch: %s\n", why.c_str());
        return 1;
    }
    if (owner != geteuid()) std::printf("the doors of %s, in %s:\n", posix::SeatUserName(owner).c_str(), dir.c_str());
    DIR* seats = opendir(dir.c_str());
    std::vector<std::string> names;
    if (seats) {
        while (dirent* entry = readdir(seats)) {
            std::string name = entry->d_name;
            struct stat st{};
            if (posix::SeatPlainName(name) && lstat((dir + "/" + name).c_str(), &st) == 0 &&
                S_ISSOCK(st.st_mode))
                names.push_back(name);
        }
        closedir(seats);
    }
    std::sort(names.begin(), names.end(), NumberedBefore);
    bool listed = false;
    for (const std::string& name : names) listed = ListOne(name) || listed;
    if (!listed) std::fprintf(stderr, "morvan-watch: no door is running (%s)\n", dir.c_str());
    return 0;
}

}  // namespace morvan
