// The monotonic clock every wait and deadline of both programs is read on.
#include "platform/posix/common/common.h"

#include <ctime>

namespace morvan {

namespace posix {

int64_t MonoNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int64_t CoarseNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace posix

}  // namespace morvan
