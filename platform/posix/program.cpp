// Where the running program lives: the kernel's own link to it.
#include "platform/machine.h"

#include <unistd.h>

#include <string>

namespace morvan {

std::string ProgramPath() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // may have been cut short: try a larger buffer
    }
}

}  // namespace morvan
