// morvan-watch: without an argument lists the running headless doors of
// this user; with a name sits down at that door's screen and keyboard;
// with --next waits for a node's next door and sits down at it.
#include "watch/watch.h"

#include "platform/posix/common/common.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace morvan {

namespace {

constexpr const char* Usage =
    "usage: morvan-watch              list the running doors\n"
    "       morvan-watch NAME         sit at that door (Ctrl-] gives the terminal back)\n"
    "       morvan-watch --next NODE  wait for the next door on that node and sit at it\n"
    "       morvan-watch --help | --version\n";

// A node as the door names it (1, never 01), or empty for none: nodes
// count from 1.
std::string NodeNumber(const std::string& given) {
    if (given.empty() || !std::all_of(given.begin(), given.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    std::string node = given.substr(std::min(given.find_first_not_of('0'), given.size()));
    return posix::SeatPlainName(node) ? node : std::string();
}

// An argument no door could answer to is as much a usage error as a
// flag unknown here: a script tells it from a door that is not there.
int Misused(const char* what, const std::string& given) {
    std::fprintf(stderr, "morvan-watch: %s: %s\n%s", given.c_str(), what, Usage);
    return 2;
}

}  // namespace

}  // namespace morvan

using namespace morvan;

int main(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 1) return ListDoors();
    if (argc == 2 && first == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::puts("morvan-watch " MORVAN_VERSION);
        return 0;
    }
    if (argc == 3 && first == "--next") {
        const std::string node = NodeNumber(argv[2]);
        return !node.empty() ? AttachNext(node) : Misused("not a node number", argv[2]);
    }
    if (argc == 2 && !first.empty() && first[0] != '-')
        return posix::SeatPlainName(argv[1]) ? AttachTo(argv[1]) : Misused("not a door's name", argv[1]);
    std::fputs(Usage, stderr);
    return 2;
}
