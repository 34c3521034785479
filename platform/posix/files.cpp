// DOS-style file names on the host: drive letters mapped to directories,
// either slash, and every component found whatever its case; a file
// replaced whole, and the door's data directory.
#include "platform/posix/posix.h"

#include "platform/ascii.h"
#include "platform/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace morvan {

namespace posix {

namespace {

std::string StartDirectory;  // drive C: unless MORVAN_DRIVE_C says otherwise

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// The directory a drive letter stands for; empty when the drive is unknown.
std::string DriveDirectory(char drive) {
    std::string variable = std::string("MORVAN_DRIVE_") + drive;
    if (const char* dir = std::getenv(variable.c_str()); dir && *dir) return dir;
    if (drive == 'C') return StartDirectory.empty() ? CurrentDirectory() : StartDirectory;
    return {};
}

// A name on a drive with no directory is not found; a path kept from a DOS
// set-up would otherwise leave the sysop looking for a file that is there.
void ReportUnmappedDrive(char drive) {
    static uint32_t reported = 0;
    uint32_t bit = uint32_t{1} << (drive - 'A');
    if (reported & bit) return;
    reported |= bit;
    MachineReport(std::string("drive ") + drive + ": has no directory (set MORVAN_DRIVE_" + drive + ")");
}

struct SplitName {
    std::string base;                     // host directory the name starts from
    std::vector<std::string> components;  // what follows, in order
    bool valid = true;
};

// A component as DOS reads it: trailing blanks count for nothing.
std::string_view Bare(std::string_view part) { return part.substr(0, part.find_last_not_of(' ') + 1); }

SplitName Split(std::string_view name) {
    SplitName split;
    std::string text(name);
    for (char& c : text)
        if (c == '\\') c = '/';
    std::string_view rest = text;
    const char drive = rest.empty() ? '\0' : AsciiUpper(rest[0]);
    bool onDrive = rest.size() >= 2 && rest[1] == ':' && drive >= 'A' && drive <= 'Z';
    if (onDrive) {
        split.base = DriveDirectory(drive);
        split.valid = !split.base.empty();
        if (!split.valid) ReportUnmappedDrive(drive);
        rest.remove_prefix(2);
    } else {
        split.base = (!rest.empty() && rest[0] == '/') ? "/" : ".";
    }
    int depth = 0;  // below the drive's root, which has no parent
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty() && Bare(part) != ".") {
            depth += Bare(part) == ".." ? -1 : 1;
            if (onDrive && depth < 0) split.valid = false;
            split.components.emplace_back(part);
        }
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return split;
}

std::string Join(const std::string& dir, const std::string& part) {
    return dir.empty() || dir.back() == '/' ? dir + part : dir + "/" + part;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Entry names of dir that satisfy match, sorted so the choice is stable.
template <typename Match>
std::vector<std::string> Entries(const std::string& dir, Match match) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent* entry = readdir(d)) {
        std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (match(entryName)) found.emplace_back(entryName);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

std::string FindExactOrAnyCase(const std::string& dir, const std::string& part) {
    std::string exact = Join(dir, part);
    if (Exists(exact)) return exact;
    auto matches = Entries(dir, [&](std::string_view e) { return SameIgnoringCase(e, part); });
    return matches.empty() ? std::string{} : Join(dir, matches.front());
}

// One component under dir: the exact name first, then any case; trailing
// blanks count for nothing, as in a DOS name.
std::string FindComponent(const std::string& dir, const std::string& part) {
    std::string found = FindExactOrAnyCase(dir, part);
    size_t end = part.find_last_not_of(' ');
    if (found.empty() && end != std::string::npos && end + 1 < part.size())
        found = FindExactOrAnyCase(dir, part.substr(0, end + 1));
    return found;
}

std::string ResolveComponents(const std::string& base, const std::vector<std::string>& parts,
                              size_t count) {
    std::string path = base;
    for (size_t i = 0; i < count; ++i) {
        path = FindComponent(path, parts[i]);
        if (path.empty()) break;
    }
    return path;
}

// The one regular file a name resolves to, opened for reading; -1 when
// there is none (a pattern names no one file).
int OpenRegular(std::string_view name) {
    if (HasDosWildcards(name)) return -1;
    std::string path = ResolveDosName(name);
    if (path.empty()) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Appends at most max bytes from offset on; false on a read error.
bool ReadFrom(int fd, uint64_t offset, size_t max, std::string& bytes) {
    char buffer[65536];
    while (max > 0 && offset <= uint64_t{INT64_MAX}) {
        ssize_t got = pread(fd, buffer, std::min(max, sizeof buffer), static_cast<off_t>(offset));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
        max -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// The new file's permissions: the old file's, else as a new file gets them.
mode_t ReplacementMode(const std::string& target) {
    struct stat st{};
    if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The rename itself is only as durable as the directory that records it.
void SyncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The bytes in a file of their own beside the target, then renamed over it.
bool ReplaceWith(const std::string& dir, const std::string& target, std::string_view bytes) {
    std::string aside = Join(dir, "." + target.substr(target.find_last_of('/') + 1) + ".XXXXXX");
    int fd = mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes) && fchmod(fd, ReplacementMode(target)) == 0 && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(aside.c_str(), target.c_str()) != 0) {
        unlink(aside.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}

// mkdir -p: each missing directory of the path in turn.
bool MakeDirectories(const std::string& path) {
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramName() {
    std::string path = ProgramPath();
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? "morvan" : name;
}

// MORVAN_DATA_DIR, else the user's data directory as XDG names it, else
// (no home at all) drive C:.
std::string DataDirectoryPath() {
    if (const char* dir = std::getenv("MORVAN_DATA_DIR"); dir && *dir)
        return *dir == '/' ? dir : Join(DriveDirectory('C'), dir);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return Join(data, ProgramName());
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return Join(Join(home, ".local/share"), ProgramName());
    return DriveDirectory('C');
}

}  // namespace

void FilesStart() { StartDirectory = CurrentDirectory(); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

std::string DosDriveDirectory(char drive) { return DriveDirectory(AsciiUpper(drive)); }

std::string ResolveDosName(std::string_view name) {
    SplitName split = Split(name);
    if (!split.valid || split.components.empty()) return {};
    return ResolveComponents(split.base, split.components, split.components.size());
}

}  // namespace posix

int16_t FileExists(std::string_view name) {
    posix::SplitName split = posix::Split(name);
    if (!split.valid || split.components.empty()) return 0;
    const std::string& last = split.components.back();
    size_t dirCount = split.components.size() - 1;
    for (size_t i = 0; i < dirCount; ++i)
        if (HasDosWildcards(split.components[i])) return 0;
    std::string dir = posix::ResolveComponents(split.base, split.components, dirCount);
    if (dir.empty()) return 0;
    if (!HasDosWildcards(last)) {
        std::string path = posix::FindComponent(dir, last);
        return (!path.empty() && posix::IsRegularFile(path)) ? -1 : 0;
    }
    auto files = posix::Entries(dir, [&](std::string_view e) {
        return DosWildMatch(last, e) && posix::IsRegularFile(posix::Join(dir, std::string(e)));
    });
    return files.empty() ? 0 : -1;
}

bool FileRead(std::string_view name, std::string& bytes) {
    return FileReadPart(name, 0, SIZE_MAX, bytes);
}

bool FileReadPart(std::string_view name, uint64_t offset, size_t max, std::string& bytes) {
    bytes.clear();
    int fd = posix::OpenRegular(name);
    if (fd < 0) return false;
    bool read = posix::ReadFrom(fd, offset, max, bytes);
    close(fd);
    if (!read) bytes.clear();
    return read;
}

bool FileReplace(std::string_view name, std::string_view bytes) {
    posix::SplitName split = posix::Split(name);
    if (!split.valid || split.components.empty()) return false;
    const std::string& last = split.components.back();
    if (HasDosWildcards(last)) return false;
    const size_t dirCount = split.components.size() - 1;
    std::string dir = posix::ResolveComponents(split.base, split.components, dirCount);
    if (dir.empty()) return false;
    std::string target = posix::FindComponent(dir, last);
    if (target.empty()) target = posix::Join(dir, std::string(posix::Bare(last)));
    struct stat st{};
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    return posix::ReplaceWith(dir, target, bytes);
}

std::string DataDirectory() {
    std::string dir = posix::DataDirectoryPath();
    if (!posix::MakeDirectories(dir)) {
        static bool told = false;
        if (!told) MachineReport("the data directory " + dir + " cannot be made (set MORVAN_DATA_DIR)");
        told = true;
        return {};
    }
    return dir.back() == '/' ? dir : dir + "/";
}

}  // namespace morvan
