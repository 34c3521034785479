// The display-file rule: Ctrl-Z ends the file and a bare LF is CR LF, in
// the text of the file and never inside an AVATAR command.
#include "door/terminal/display_file.h"
#include "door/terminal/emulator.h"

#include <array>

namespace {

constexpr uint8_t CtrlZ = 0x1A;

constexpr int8_t Unknown = -1;  // the decoder gives the byte plain handling
constexpr int8_t Pattern = -2;  // a repeat pattern: length, text, count

// The argument bytes each command byte after Ctrl-V takes, from the local
// screen's decoder.
constexpr std::array<int8_t, 256> CommandArguments = [] {
    std::array<int8_t, 256> args{};
    args.fill(Unknown);
    for (size_t code = 0; code < AvatarCommands.size(); ++code)
        if (AvatarCommands[code].action != AvatarAction::Unknown)
            args[code] = static_cast<int8_t>(AvatarCommands[code].collect);
    args[CtrlY] = Pattern;
    return args;
}();

void Collect(DisplayFile& file, DisplayAvatar stage, int wanted) {
    file.stage = stage;
    file.wanted = static_cast<int16_t>(wanted);
}

// A byte outside any command: Ctrl-V and Ctrl-Y open one, also inside an
// ANSI sequence, which they break off. ANSI music, inside which the local
// screen drops them, is not followed: it is no part of AVATAR art.
bool TextByte(DisplayFile& file, uint8_t byte) {
    if (byte == CtrlV) {
        file.stage = DisplayAvatar::Command;
        return true;
    }
    if (byte == CtrlY) {  // character and count
        Collect(file, DisplayAvatar::Arguments, 2);
        return true;
    }
    return false;
}

bool CommandByte(DisplayFile& file, uint8_t byte) {
    const int8_t args = CommandArguments[byte];
    file.stage = DisplayAvatar::Text;
    if (args == Unknown) return TextByte(file, byte);
    if (args == Pattern) file.stage = DisplayAvatar::PatternLength;
    if (args > 0) Collect(file, DisplayAvatar::Arguments, args);
    return true;
}

// A length of 0 is an empty pattern: its count comes next.
void PatternLength(DisplayFile& file, uint8_t length) {
    Collect(file, DisplayAvatar::PatternText, length + 1);
}

void Taken(DisplayFile& file) {
    if (--file.wanted == 0) file.stage = DisplayAvatar::Text;
}

// Appends a text byte: a LF not after a CR goes out as CR LF.
void SendText(DisplayFile& file, char byte, std::string& out) {
    if (byte == '\n' && !file.afterReturn) out += '\r';
    out += byte;
    file.afterReturn = byte == '\r';
}

}  // namespace

bool DisplayCommandByte(DisplayFile& file, uint8_t byte) {
    if (!file.avatar) return false;
    switch (file.stage) {
    case DisplayAvatar::Text: return TextByte(file, byte);
    case DisplayAvatar::Command: return CommandByte(file, byte);
    case DisplayAvatar::PatternLength: PatternLength(file, byte); return true;
    case DisplayAvatar::Arguments:
    case DisplayAvatar::PatternText: Taken(file); return true;
    }
    return false;
}

void DisplayFileSend(DisplayFile& file, std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (const char byte : bytes) {
        if (file.ended) return;
        if (DisplayCommandByte(file, static_cast<uint8_t>(byte))) {
            out += byte;
            file.afterReturn = false;
        } else if (static_cast<uint8_t>(byte) == CtrlZ) {
            file.ended = true;
        } else {
            SendText(file, byte, out);
        }
    }
}

std::string DisplayFileBytes(std::string_view bytes, bool avatar) {
    DisplayFile file;
    file.avatar = avatar;
    std::string out;
    DisplayFileSend(file, bytes, out);
    return out;
}

bool DisplayFileLine(DisplayFile& file, std::string_view bytes, size_t& pos,
                     std::string_view& line) {
    const size_t start = pos;
    while (!file.ended && pos < bytes.size()) {
        const uint8_t byte = static_cast<uint8_t>(bytes[pos]);
        if (DisplayCommandByte(file, byte)) {
            ++pos;
            continue;
        }
        if (byte == CtrlZ) {
            file.ended = true;
            line = bytes.substr(start, pos - start);
            return pos > start;
        }
        if (byte == '\r' || byte == '\n') {
            line = bytes.substr(start, pos - start);
            // A LF after a CR ends the same line; outside a command it is text.
            if (byte == '\r' && ++pos < bytes.size() && bytes[pos] == '\n') ++pos;
            if (byte == '\n') ++pos;
            return true;
        }
        ++pos;
    }
    line = bytes.substr(start, pos - start);
    return pos > start;
}
