// The seat directory: where it is, and which directory each side trusts.
// Whoever can change the directory can put a socket of their own in a
// door's place and read the sysop's keys, so both sides look at its owner.
#include "platform/posix/common/seat_protocol.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool Named() { return Setting("MORVAN_SEAT_DIR") != nullptr; }  // the sysop chose it

// The owner of dir when it is a real directory that only its owner can
// change; false with why otherwise.
bool Owner(const std::string& dir, uid_t& owner, std::string& why) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || (st.st_mode & 022) != 0) {
        why = dir + " is not a directory closed to others";
        return false;
    }
    owner = st.st_uid;
    return true;
}

}  // namespace

std::string SeatDirectory() {
    if (const char* dir = Setting("MORVAN_SEAT_DIR")) return dir;
    if (const char* runtime = Setting("XDG_RUNTIME_DIR")) return std::string(runtime) + "/morvan";
    if (geteuid() == 0) return "/run/morvan";
    return "/tmp/morvan-" + std::to_string(geteuid());
}

bool SeatDirectoryMake(const std::string& dir, std::string& why) {
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    why = dir + ": " + std::strerror(errno);
    return false;
}

bool SeatDirectoryOwn(const std::string& dir, std::string& why) {
    uid_t owner = 0;
    if (!Owner(dir, owner, why)) return false;
    if (owner == geteuid()) return true;
    why = dir + " belongs to " + SeatUserName(owner) + ", not to this door's user";
    return false;
}

bool SeatDirectoryTrusted(const std::string& dir, uid_t& owner, std::string& why) {
    if (!Owner(dir, owner, why)) return false;
    if (owner == geteuid() || Named()) return true;
    why = dir + " belongs to " + SeatUserName(owner) +
          ", not to you; name it in MORVAN_SEAT_DIR to watch that user's doors";
    return false;
}

std::string SeatUserName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return "user " + std::to_string(uid);
}

}  // namespace posix

}  // namespace morvan
