// The display-file rule: Ctrl-Z ends the file and a bare LF is CR LF, in
// the text of the file and never inside an AVATAR command.
#include "door/terminal/display_file.h"
#include "platform/ascii.h"
#include "platform/avatar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace morvan {

namespace {

constexpr int8_t Unknown = AvatarNoCommand;  // the decoder gives the byte plain handling
constexpr int8_t Pattern = -2;               // a repeat pattern: length, text, count

// The argument bytes each command byte after Ctrl-V takes, as the local
// screen's decoder cuts them.
constexpr std::array<int8_t, 256> CommandArguments = [] {
    std::array<int8_t, 256> args{};
    args.fill(Unknown);
    for (size_t code = 0; code < AvatarArgCounts.size(); ++code) args[code] = AvatarArgCounts[code];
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
    if (byte == CtrlY) {
        Collect(file, DisplayAvatar::Arguments, AvatarRepeatArgs);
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

// One byte of the file through the rule; false once the file has ended.
bool SendByte(DisplayFile& file, char byte, std::string& out) {
    if (DisplayCommandByte(file, static_cast<uint8_t>(byte))) {
        out += byte;
        file.afterReturn = false;
    } else if (static_cast<uint8_t>(byte) == CtrlZ) {
        file.ended = true;
    } else {
        SendText(file, byte, out);
    }
    return !file.ended;
}

// Whether a byte is one the rule acts on in text: a LF and the Ctrl-Z, and
// with AVATAR the two bytes that open a command.
bool RuleByte(uint8_t byte, bool avatar) {
    return byte == '\n' || byte == CtrlZ || (avatar && (byte == CtrlV || byte == CtrlY));
}

// Whether the byte at at is one the rule must act on; begin is where the
// run of text starts, before which afterReturn tells what came (a CR
// before it may have been a command's argument).
bool ActsOn(const DisplayFile& file, const char* begin, const char* at) {
    if (*at != '\n') return RuleByte(static_cast<uint8_t>(*at), file.avatar);
    return !(at > begin ? at[-1] == '\r' : file.afterReturn);
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Sixteen bytes at a time: each compare gives FFh in the bytes equal to
// the one it looks for, and the bytes before them are loaded as well to
// tell a bare LF from one after a CR.
using Sixteen = uint8_t __attribute__((vector_size(16)));

Sixteen Load(const char* at) {
    Sixteen bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// The first byte of the run of text [at, end) that the rule must act on.
const char* NextActionByte(const DisplayFile& file, const char* at, const char* end) {
    const char* const begin = at;
    if (at == end || ActsOn(file, begin, at)) return at;
    ++at;  // the loads below look one byte back
    const uint8_t lead = file.avatar ? CtrlV : CtrlZ, repeat = file.avatar ? CtrlY : CtrlZ;
    const Sixteen lineFeed = Sixteen{} + uint8_t{'\n'}, ret = Sixteen{} + uint8_t{'\r'};
    const Sixteen ctrlZ = Sixteen{} + CtrlZ, ctrlV = Sixteen{} + lead, ctrlY = Sixteen{} + repeat;
    for (; end - at >= 16; at += 16) {
        const Sixteen bytes = Load(at);
        const Sixteen marks = (bytes == ctrlZ) | (bytes == ctrlV) | (bytes == ctrlY) |
                              ((bytes == lineFeed) & ~(Load(at - 1) == ret));
        uint64_t half[2];
        std::memcpy(half, &marks, sizeof half);
        if (half[0] != 0) return at + std::countr_zero(half[0]) / 8;
        if (half[1] != 0) return at + 8 + std::countr_zero(half[1]) / 8;
    }
    while (at < end && !ActsOn(file, begin, at)) ++at;
    return at;
}
#else
const char* NextActionByte(const DisplayFile& file, const char* at, const char* end) {
    const char* const begin = at;
    while (at < end && !ActsOn(file, begin, at)) ++at;
    return at;
}
#endif

// Inside a command: the argument bytes it still takes go as they are.
const char* SendArguments(DisplayFile& file, const char* at, const char* end, std::string& out) {
    const size_t taken = std::min(static_cast<size_t>(file.wanted), static_cast<size_t>(end - at));
    out.append(at, taken);
    file.wanted = static_cast<int16_t>(file.wanted - static_cast<int>(taken));
    if (file.wanted == 0) file.stage = DisplayAvatar::Text;
    file.afterReturn = false;
    return at + taken;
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

// The runs of text between the bytes the rule acts on are copied whole.
void DisplayFileSend(DisplayFile& file, std::string_view bytes, std::string& out) {
    if (file.ended) return;
    out.reserve(out.size() + bytes.size() + bytes.size() / 64);
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        switch (file.stage) {
        case DisplayAvatar::Arguments:
        case DisplayAvatar::PatternText: at = SendArguments(file, at, end, out); continue;
        case DisplayAvatar::Command:
        case DisplayAvatar::PatternLength:
            if (!SendByte(file, *at++, out)) return;
            continue;
        case DisplayAvatar::Text: break;
        }
        const char* const stop = NextActionByte(file, at, end);
        if (stop > at) {
            out.append(at, static_cast<size_t>(stop - at));
            file.afterReturn = stop[-1] == '\r';
        }
        at = stop;
        if (at < end && !SendByte(file, *at++, out)) return;
    }
}

std::string DisplayFileBytes(std::string_view bytes, bool avatar) {
    DisplayFile file;
    file.avatar = avatar;
    std::string out;
    DisplayFileSend(file, bytes, out);
    return out;
}

DisplayLineEnd DisplayFileLinePart(DisplayFile& file, std::string_view bytes, size_t& pos,
                                   std::string_view& text) {
    if (pos < bytes.size() && file.lineFeedJoins) {
        if (bytes[pos] == '\n') ++pos;
        file.lineFeedJoins = false;
    }
    const size_t start = pos;
    while (!file.ended && pos < bytes.size()) {
        const uint8_t byte = static_cast<uint8_t>(bytes[pos]);
        if (DisplayCommandByte(file, byte)) {
            ++pos;
            continue;
        }
        if (byte == CtrlZ) {
            file.ended = true;
            break;
        }
        if (byte == '\r' || byte == '\n') {
            text = bytes.substr(start, pos - start);
            // A LF after a CR ends the same line; outside a command it is text.
            if (++pos == bytes.size()) file.lineFeedJoins = byte == '\r';
            else if (byte == '\r' && bytes[pos] == '\n') ++pos;
            return DisplayLineEnd::Line;
        }
        ++pos;
    }
    text = bytes.substr(start, pos - start);
    return file.ended ? DisplayLineEnd::File : DisplayLineEnd::Part;
}

bool DisplayFileLine(DisplayFile& file, std::string_view bytes, size_t& pos,
                     std::string_view& line) {
    const DisplayLineEnd end = DisplayFileLinePart(file, bytes, pos, line);
    return end == DisplayLineEnd::Line || !line.empty();
}

bool EndsInSauce(std::string_view bytes) {
    return bytes.size() >= SauceRecordSize &&
           bytes.substr(bytes.size() - SauceRecordSize).starts_with("SAUCE00");
}

}  // namespace morvan
