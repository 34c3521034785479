// The real program's entry point: the two options a sysop may ask for,
// then the door.
#include "menu/menu.h"
#include "menu/version.h"

#include "platform/machine.h"

#include <cstdio>
#include <string_view>

namespace morvan {

namespace {

constexpr std::string_view Usage =
    "usage: morvan [DROPFILE]\n"
    "       morvan --help | --version\n"
    "The MV-System Command Menu, run as a BBS door for the caller the drop file\n"
    "names (DORINFOn.DEF, DOOR.SYS, DOOR32.SYS, CHAIN.TXT, ...); without an\n"
    "argument, in local mode at the sysop's terminal. The line and the logs are\n"
    "set in the environment (MORVAN_LINE, MORVAN_LOG, ...): see morvan(1).\n";

// No drop file's name begins with "--": such an argument is an option, and
// one unknown is refused rather than taken for a file.
int Options(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]).substr(0, 2) != "--") return -1;
    std::string_view option = argv[1];
    if (option == "--help" && argc == 2) {
        std::fputs(Usage.data(), stdout);
        return 0;
    }
    if (option == "--version" && argc == 2) {
        std::printf("morvan %s\n", MorvanVersion);
        return 0;
    }
    std::fprintf(stderr, "morvan: unknown option %s\n%s", argv[1], Usage.data());
    return 1;
}

}  // namespace

}  // namespace morvan

using namespace morvan;

int main(int argc, char** argv) {
    if (int status = Options(argc, argv); status >= 0) return status;
    MachineStart(argc, argv);
    MorvanMain();
}
