// The drop-file readers, one a kind.
#include "startup/startup.h"

#include "platform/machine.h"

#include <array>
#include <limits>

namespace morvan {

namespace {

std::string LastChar(std::string_view line) {
    return line.empty() ? "" : std::string(line.substr(line.size() - 1));
}

// Character n (from 1), or empty when the line is shorter.
std::string CharText(std::string_view line, size_t n) {
    return line.size() < n ? "" : std::string(line.substr(n - 1, 1));
}

std::string TrimRight(std::string_view text) {
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

struct SpeedName {
    int16_t code;
    std::string_view text;
};

// Speed codes as Wildcat writes them; 5 (local) and others show as numbers.
constexpr std::array<SpeedName, 5> SpeedNames{{
    {0, "2400 Baud"},
    {1, "300 Baud"},
    {2, "1200 Baud"},
    {3, "9600 Baud"},
    {4, "19200 Baud"},
}};

std::string CallinfoBaud(std::string_view line) {
    std::optional<int64_t> code = RoundedLeadingNumber(line);
    if (!code) return "0";
    if (*code < std::numeric_limits<int16_t>::min() || *code > std::numeric_limits<int16_t>::max())
        StartupFail("ERROR: " + DropFile.DropFilePath + ": the speed code on line 2 is out of range");
    for (const SpeedName& speed : SpeedNames)
        if (speed.code == *code) return std::string(speed.text);
    return NumText(static_cast<int32_t>(*code));
}

// Seconds to whole minutes, toward zero, with BASIC's blank before a
// number that is not negative.
std::string ChainMinutes(std::string_view line) {
    int64_t seconds = RoundedLeadingNumber(line).value_or(0);
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        StartupFail("ERROR: " + DropFile.DropFilePath + ": the seconds left on line 16 are out of range");
    int32_t minutes = static_cast<int32_t>(seconds / 60);
    return (minutes >= 0 ? " " : "") + NumText(minutes);
}

// Most writers put an ASCII digit at the port's position, some the binary
// port number: both read as the digit.
std::string PcboardPort(uint8_t byte) {
    if (byte >= 1 && byte <= 8) return std::string(1, static_cast<char>('0' + byte));
    return std::string(1, static_cast<char>(byte));
}

// DOOR32.SYS's comm types.
enum Door32Comm : int32_t { Door32Local = 0, Door32Serial = 1, Door32Telnet = 2 };

// Its emulations by number: ASCII, ANSI, AVATAR, then RIP and MaxGfx,
// which the door serves as ANSI.
constexpr std::array<std::string_view, 5> Door32Graphics{"0", "1", "2", "1", "1"};

std::string Door32GraphicsMode(std::string_view line) {
    int32_t emulation = TextToLong(line);
    if (emulation < 0 || static_cast<size_t>(emulation) >= Door32Graphics.size()) return "0";
    return std::string(Door32Graphics[static_cast<size_t>(emulation)]);
}

// What the sysop's status line says the caller is on.
std::string Door32LineText(int32_t comm, std::string_view baudLine) {
    int32_t baud = TextToLong(baudLine);
    std::string speed = baud > 0 ? NumText(baud) : "";
    if (comm == Door32Telnet) return speed.empty() ? "Telnet" : "Telnet " + speed;
    if (comm == Door32Serial) return (speed.empty() ? "0" : speed) + " Baud";
    return "Local";
}

}  // namespace

std::string NameText(std::string_view text) {
    return TrimRight(text.substr(0, text.find('\0')));
}

void ReadDorinfo(const DropLines& line) {
    DropFile.PortText = LastChar(line[4]);
    DropFile.BaudText = line[5];
    std::string first = NameText(line[7]);
    std::string last = NameText(line[8]);
    DropFile.CallerName = last.empty() ? first : first + " " + last;
    DropFile.GraphicsMode = line[10];
    DropFile.MinutesLeft = line[12];
}

void ReadDoorSys(const DropLines& line) {
    DropFile.PortText = CharText(line[1], 4);  // "COM2:"
    DropFile.BaudText = line[2] + " Baud";
    DropFile.CallerName = NameText(line[10]);
    DropFile.NodeText = line[4];
    DropFile.MinutesLeft = line[19];
    DropFile.GraphicsMode = line[20] == "GR" || line[20] == "RIP" ? "1" : "";
}

void ReadInfoBbs(const DropLines& line) {
    DropFile.CallerName = NameText(line[1]);
    DropFile.BaudText = line[2];
    DropFile.PortText = line[5] == "TRUE" ? "0" : line[3];
    DropFile.MinutesLeft = line[7];
    DropFile.GraphicsMode = line[8] == "TRUE" ? "1" : "";
}

void ReadCallinfo(const DropLines& line) {
    DropFile.CallerName = NameText(line[1]);
    DropFile.BaudText = CallinfoBaud(line[2]);
    DropFile.MinutesLeft = line[5];
    DropFile.GraphicsMode = line[6] == "MONO" ? "" : "1";
    DropFile.PortText = line[28] == "LOCAL" ? "0" : LastChar(line[29]);
}

void ReadSfdoors(const DropLines& line) {
    DropFile.CallerName = NameText(line[2]);
    DropFile.BaudText = line[5] + " Baud";
    DropFile.PortText = line[6];
    DropFile.MinutesLeft = line[7];
    DropFile.GraphicsMode = line[10] == "TRUE" ? "1" : "";
}

void ReadChainTxt(const DropLines& line) {
    DropFile.CallerName = NameText(line[3]);
    DropFile.GraphicsMode = line[14];
    DropFile.MinutesLeft = ChainMinutes(line[16]);
    DropFile.BaudText = line[20];
    DropFile.PortText = line[21];
}

// A fixed binary record, taken as it stands: a Ctrl-Z in it is data.
void ReadPcboard(std::string_view record) {
    auto at = [&](int position) { return static_cast<uint8_t>(record[static_cast<size_t>(position - 1)]); };
    DropFile.GraphicsMode = at(12) == 'Y' ? "1" : "";
    DropFile.BaudText = NameText(record.substr(18, 5));  // WWIV pads it with NULs
    DropFile.CallerName = NameText(record.substr(84, 25));
    DropFile.MinutesLeft = NumText(static_cast<int16_t>(at(110) | at(111) << 8));
    DropFile.PortText = PcboardPort(at(126));
}

// A line that names no comm type the door knows reads as local, as a
// port that is not a number does in the other formats.
void ReadDoor32(const DropLines& line) {
    int32_t comm = TextToLong(line[1]);
    if (comm != Door32Serial && comm != Door32Telnet) comm = Door32Local;
    DropFile.PortText = comm == Door32Local ? "0" : "1";
    DropFile.LineInherited = comm == Door32Telnet;
    DropFile.LineDescriptor = comm == Door32Telnet ? TextToLong(line[2]) : -1;
    DropFile.BaudText = Door32LineText(comm, line[3]);
    std::string real = NameText(line[6]);
    DropFile.CallerName = real.empty() ? NameText(line[7]) : real;
    DropFile.MinutesLeft = line[9];
    DropFile.GraphicsMode = Door32GraphicsMode(line[10]);
    DropFile.NodeText = line[11];
}

}  // namespace morvan
