// morvan-watch: without an argument lists the running headless doors of
// this user; with a name sits down at that door's screen and keyboard;
// with --next waits for a node's next door and sits down at it.
#include "watch/watch.h"

#include <cstdio>
#include <string_view>

namespace morvan {

namespace {

constexpr const char* Usage =
    "usage: morvan-watch              list the running doors\n"
    "       morvan-watch NAME         sit at that door (Ctrl-] gives the terminal back)\n"
    "       morvan-watch --next NODE  wait for the next door on that node and sit at it\n"
    "       morvan-watch --help | --version\n";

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
    if (argc == 3 && first == "--next") return AttachNext(argv[2]);
    if (argc == 2 && !first.empty() && first[0] != '-') return AttachTo(argv[1]);
    std::fputs(Usage, stderr);
    return 2;
}
