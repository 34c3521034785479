// What the machine settings name as a port's line, read in one place: the
// line for every call, the port's own setting, a descriptor the drop file
// handed over, or the port's default device; and the caller's character
// set, which goes with whichever line it is.
#include "platform/posix/line/line.h"

#include "platform/posix/posix.h"

#include "platform/serial.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace morvan {

namespace posix {

namespace {

// Turns a port number into a LineDescription by reading environment variables and handles recorded
// earlier; it opens nothing itself. DescribePort runs DescribePortLine first and then adds the
// character set. The first source present decides: a malformed setting fails the lookup instead of
// falling through to the next source. The environment is read anew for each lookup, so the one
// thing kept between calls is InheritedLines, which ComInheritLine has to fill before the port is
// described.
constexpr std::string_view DescriptorPrefix = "fd:";
constexpr int16_t PortsWithDefault = 9;  // COM1..COM9 are /dev/ttyS0..8 unless set

struct Inherited {
    int16_t port;
    int32_t descriptor;
};
std::vector<Inherited> InheritedLines;

// An empty variable counts as unset. The pointer is into the environment itself, so use it before
// anything changes that variable.
const char* Setting(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value && *value ? value : nullptr;
}

// Exactly "0" turns telnet off; unset, empty or other text such as "no" leaves it on.
bool TelnetWanted() {
    const char* value = Setting("MORVAN_TELNET");
    return !value || std::string_view(value) != "0";
}

bool ParseDescriptor(std::string_view digits, int& fd, std::string& error) {
    int value = -1;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it can't use, so end is checked too: "3x" yields 3
    // but stops at the x and is refused. "-1" parses whole and falls to the sign check.
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size() || value < 0) {
        error = "\"fd:\" must be followed by a descriptor number (fd:0 is standard input and output)";
        return false;
    }
    fd = value;
    return true;
}

struct CharsetName {
    std::string_view name;
    bool utf8;
};
constexpr std::array<CharsetName, 5> CharsetNames = {{
    {"cp437", false}, {"ibm437", false}, {"437", false}, {"utf-8", true}, {"utf8", true},
}};

bool CharsetWanted(bool& utf8, std::string& error) {
    utf8 = false;
    const char* value = Setting("MORVAN_CHARSET");
    // ParseCharsetSetting leaves utf8 alone when nothing matches, so an unset variable succeeds
    // with code page 437.
    if (!value || ParseCharsetSetting(value, utf8)) return true;
    error = std::string("MORVAN_CHARSET=") + value + ": the caller's character set is cp437 or utf-8";
    return false;
}

bool FromSetting(const std::string& name, const char* value, LineDescription& line, std::string& error) {
    if (!ParseLineSetting(value, line, error)) {
        error = name + "=" + value + ": " + error;
        return false;
    }
    // Set only after parsing, because ParseLineSetting resets the whole description.
    line.source = name + "=" + value;
    return true;
}

}  // namespace

bool ParseLineSetting(std::string_view text, LineDescription& line, std::string& error) {
    line = LineDescription{};
    if (text.substr(0, DescriptorPrefix.size()) == DescriptorPrefix) {
        line.form = LineForm::Descriptor;
        line.telnet = TelnetWanted();
        return ParseDescriptor(text.substr(DescriptorPrefix.size()), line.descriptor, error);
    }
    // Only absolute paths pass: "ttyS0" is refused, "/dev/ttyS0" is not.
    if (text.empty() || text.front() != '/') {
        error = "a line is a device path (/dev/ttyS0) or a descriptor (fd:0)";
        return false;
    }
    line.path = std::string(text);
    return true;
}

bool ParseCharsetSetting(std::string_view text, bool& utf8) {
    for (const CharsetName& known : CharsetNames) {
        if (!SameIgnoringCase(text, known.name)) continue;
        utf8 = known.utf8;
        return true;
    }
    return false;
}

bool DescribePortLine(int16_t port, LineDescription& line, std::string& error) {
    if (port < 1) {
        error = "no such port";
        return false;
    }
    // Applies to whichever port is asked for, so two ports get the same line while it is set.
    if (const char* value = Setting("MORVAN_LINE")) return FromSetting("MORVAN_LINE", value, line, error);
    std::string name = "MORVAN_COM" + std::to_string(port);
    if (const char* value = Setting(name)) return FromSetting(name, value, line, error);
    for (const Inherited& inherited : InheritedLines) {
        if (inherited.port != port) continue;
        line = LineDescription{};
        line.form = LineForm::Descriptor;
        line.descriptor = inherited.descriptor;
        line.telnet = TelnetWanted();
        line.source = "the drop file's descriptor " + std::to_string(inherited.descriptor);
        line.fromDropFile = true;
        return true;
    }
    if (port > PortsWithDefault) {
        error = "no line for this port: set " + name + " or MORVAN_LINE";
        return false;
    }
    line = LineDescription{};
    // Port 1 gives /dev/ttyS0 and port 9 gives /dev/ttyS8.
    line.path = "/dev/ttyS" + std::to_string(port - 1);
    line.source = line.path;
    return true;
}

bool DescribePort(int16_t port, LineDescription& line, std::string& error) {
    bool utf8 = false;
    if (!DescribePortLine(port, line, error)) return false;
    // On this failure line is already filled in, with utf8 still false.
    if (!CharsetWanted(utf8, error)) return false;
    line.utf8 = utf8;
    return true;
}

}  // namespace posix

// Tells only that the variable is non-empty; its text may still fail to parse.
int16_t ComLineSet() { return posix::Setting("MORVAN_LINE") ? 1 : 0; }

void ComInheritLine(int16_t port, int32_t descriptor) {
    // Dropping the port's earlier entry keeps one per port, so the latest descriptor wins.
    std::erase_if(posix::InheritedLines, [port](const posix::Inherited& i) { return i.port == port; });
    posix::InheritedLines.push_back({port, descriptor});
}

}  // namespace morvan
