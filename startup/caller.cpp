// The caller's record for doors, one reader a kind, from the lines or the
// record the start-up's own reader was given.
#include "startup/startup.h"

#include <limits>

namespace morvan {

namespace {

// Line n's text; unset past the file's end or when nothing is left of it.
std::optional<std::string> TextAt(const DropLines& line, size_t n) {
    if (n >= line.size()) return std::nullopt;
    std::string text = NameText(line[n]);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<int32_t> Fitting(std::optional<int64_t> n) {
    // The range is checked at 64 bits, as narrowing first would turn 4294967297 into a believable
    // 1.
    if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*n);
}

std::optional<int32_t> NumberAt(const DropLines& line, size_t n) {
    if (n >= line.size()) return std::nullopt;
    return Fitting(RoundedLeadingNumber(line[n]));
}

std::optional<int32_t> SecondsOf(std::optional<int32_t> minutes) {
    if (!minutes) return std::nullopt;
    // Widened before multiplying: 40000000 minutes make 2400000000 seconds, which overflows 32
    // bits and so comes back unset.
    return Fitting(int64_t{*minutes} * 60);
}

// Nodes count from 1: a BBS that knows none writes 0.
std::optional<int32_t> NodeOf(std::optional<int32_t> node) {
    if (node && *node < 1) return std::nullopt;
    return node;
}

// A first and a last name on two lines, as one.
std::optional<std::string> TwoLineName(const DropLines& line, size_t first) {
    std::optional<std::string> a = TextAt(line, first);
    std::optional<std::string> b = TextAt(line, first + 1);
    // With one line blank the other stands alone, without a stray space; with both blank the name
    // stays unset.
    if (a && b) return *a + " " + *b;
    return a ? a : b;
}

}  // namespace

void ReadDorinfoCaller(const DropLines& line) {
    Caller.BbsName = TextAt(line, 1);
    Caller.SysopName = TwoLineName(line, 2);
    Caller.Location = TextAt(line, 9);
    Caller.SecurityLevel = NumberAt(line, 11);
    Caller.SecondsLeft = SecondsOf(NumberAt(line, 12));
}

void ReadDoorSysCaller(const DropLines& line) {
    Caller.Node = NodeOf(NumberAt(line, 4));
    Caller.RealName = TextAt(line, 10);
    Caller.Location = TextAt(line, 11);
    Caller.SecurityLevel = NumberAt(line, 15);
    Caller.SecondsLeft = NumberAt(line, 18);
    Caller.ScreenRows = NumberAt(line, 21);
    Caller.UserNumber = NumberAt(line, 26);
    // The start-up needs only 20 lines, so a shorter file leaves these last three fields unset.
    Caller.SysopName = TextAt(line, 35);
    Caller.Alias = TextAt(line, 36);
}

void ReadInfoBbsCaller(const DropLines& line) { Caller.SecondsLeft = SecondsOf(NumberAt(line, 7)); }

void ReadCallinfoCaller(const DropLines& line) {
    Caller.Location = TextAt(line, 3);
    Caller.SecurityLevel = NumberAt(line, 4);
    Caller.SecondsLeft = SecondsOf(NumberAt(line, 5));
    Caller.UserNumber = NumberAt(line, 8);
    Caller.ScreenRows = NumberAt(line, 23);
}

void ReadSfdoorsCaller(const DropLines& line) {
    Caller.UserNumber = NumberAt(line, 1);
    Caller.SecondsLeft = SecondsOf(NumberAt(line, 7));
    Caller.SecurityLevel = NumberAt(line, 11);
}

void ReadChainTxtCaller(const DropLines& line) {
    Caller.UserNumber = NumberAt(line, 1);
    Caller.Alias = TextAt(line, 2);
    Caller.RealName = TextAt(line, 3);
    Caller.ScreenRows = NumberAt(line, 10);
    Caller.SecurityLevel = NumberAt(line, 11);
    // This line holds seconds, which ChainMinutes divides by 60 for the start-up; here they are
    // kept whole.
    Caller.SecondsLeft = NumberAt(line, 16);
    Caller.BbsName = TextAt(line, 22);
    Caller.SysopName = TextAt(line, 23);
}

// Little-endian words at the record's positions, counted from 1.
void ReadPcboardCaller(std::string_view record) {
    // The cast to unsigned keeps a byte of 128 or more from sign-extending and spoiling the word
    // it is joined into.
    auto at = [&](size_t position) { return static_cast<uint8_t>(record[position - 1]); };
    Caller.UserNumber = at(24) | at(25) << 8;
    // Read as signed, like the start-up's minutes: bytes FF FF give -1 minute, so -60 seconds.
    // Positions up to 111 are read unchecked, so the record must hold them; RunReader refuses one
    // under 126 bytes.
    Caller.SecondsLeft = SecondsOf(static_cast<int16_t>(at(110) | at(111) << 8));
    if (record.size() >= 112) Caller.Node = NodeOf(at(112));
}

void ReadDoor32Caller(const DropLines& line) {
    Caller.UserNumber = NumberAt(line, 5);
    Caller.RealName = TextAt(line, 6);
    Caller.Alias = TextAt(line, 7);
    Caller.SecurityLevel = NumberAt(line, 8);
    Caller.SecondsLeft = SecondsOf(NumberAt(line, 9));
    // A 0 is unset here, while DropFile.NodeText keeps the line as written.
    Caller.Node = NodeOf(NumberAt(line, 11));
}

}  // namespace morvan
