// The fatal-error exit and the small text, path and ready routines.
#include "door/extras/utility.h"

#include "door/door.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace morvan {

namespace {

constexpr size_t LongestPrefixed = 255;
constexpr int16_t FailureStatus = 1;

}  // namespace

void FatalError(std::string_view text) {
    std::string message = Texts[TextErrorPrefix] + std::string(text);
    ConsoleCls();
    ConsolePrint("\r\n" + message + "\r\n\r\n");
    // In local mode DoorExitWith clears the console again, so this report has to carry the message
    // past the exit.
    MachineReport(message);
    StatusClear();
    DoorExitWith(FailureStatus);
}

std::string LengthPrefix(std::string_view text) {
    std::string_view kept = text.substr(0, LongestPrefixed);
    std::string prefixed(1, static_cast<char>(kept.size()));
    prefixed += kept;
    return prefixed;
}

std::string StripLengthPrefix(std::string_view text) {
    if (text.empty()) return {};
    // Read as unsigned, or a length byte of 200 could turn negative and let the whole rest
    // through. A lone length byte gives an empty text.
    return std::string(text.substr(1, static_cast<unsigned char>(text[0])));
}

std::string AddBackslash(std::string& path) {
    // An empty path becomes a lone backslash.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path;
}

std::string ProgramDir() {
    std::string path = ProgramPath();
    size_t separator = path.find_last_of("\\/");
    // "/opt/bbs/doors/wall" has its last separator at index 14, so 15 characters stay.
    return separator == std::string::npos ? std::string{} : path.substr(0, separator + 1);
}

int16_t ReadyCheck() { return 1; }

int16_t WaitReady() {
    int16_t ready;
    // Spins without a pause or SysopKeys, harmless only while ReadyCheck gives 1.
    while ((ready = ReadyCheck()) == 0) {
    }
    return ready;
}

}  // namespace morvan
