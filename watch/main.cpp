// morvan-watch: without an argument lists the running headless doors of
// this user; with a name sits down at that door's screen and keyboard.
#include "watch/watch.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 1) return ListDoors();
    if (argc == 2 && argv[1][0] != '-') return AttachTo(argv[1]);
    std::fputs("usage: morvan-watch          list the running doors\n"
               "       morvan-watch NAME     sit at that door (Ctrl-] gives the terminal back)\n",
               argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
    return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
