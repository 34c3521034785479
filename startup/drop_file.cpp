// The command tail, the drop-file kind, the file's lines and the start-up's
// error ending.
#include "startup/startup.h"

#include "platform/console.h"
#include "platform/machine.h"

#include <array>

DropFileInfo DropFile;
bool DropFileDone = false;

namespace {

// A name test: text (and also, when given) somewhere in the path, or text
// as the path's last characters.
struct NameTest {
    DropKind kind;
    std::string_view text;
    std::string_view also;
    bool atEnd;
};

constexpr std::array<NameTest, 7> NameTests{{
    {DropDorinfo, "DORINFO", "", false},
    {DropDoorSys, "DOOR.SYS", "", false},
    {DropInfoBbs, "INFO.BBS", "", true},
    {DropCallinfo, "CALLINF", "", false},
    {DropSfdoors, "SF", ".DAT", false},
    {DropChainTxt, "CHAIN.TXT", "", false},
    {DropPcboard, "PCBOARD", "", false},
}};

using Reader = void (*)();
// Indexed by kind; local mode and none have no reader.
constexpr std::array<Reader, 8> Readers{
    nullptr,      ReadDorinfo,  ReadDoorSys,  ReadInfoBbs,
    ReadCallinfo, ReadSfdoors,  ReadChainTxt, ReadPcboard};

bool Passes(const NameTest& test, std::string_view path) {
    if (test.atEnd) return path.ends_with(test.text);
    return path.find(test.text) != path.npos &&
           (test.also.empty() || path.find(test.also) != path.npos);
}

std::string UpperPath(std::string_view tail) {
    size_t start = tail.find_first_not_of(' ');
    std::string path(start == tail.npos ? "" : tail.substr(start));
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return path;
}

// The path as the machine is asked about it: a BBS may leave blanks after
// the name, which no file name ends in.
std::string_view FileName() {
    std::string_view path = DropFile.DropFilePath;
    return path.substr(0, path.find_last_not_of(' ') + 1);
}

void SetLocalMode() {
    DropFile.DropFileKind = DropLocal;
    DropFile.CallerName = "Unknown";
    DropFile.CallerLocation = "Nowhere";
    DropFile.BaudText = "0 BAUD,N,8,1";
    DropFile.PortText = "0";
    DropFile.GraphicsMode = "2";
    DropFile.MinutesLeft = "180";
    DropFile.DropFilePath = "No file Name";
}

}  // namespace

DropKind DropKindOf(std::string_view upperPath) {
    DropKind kind = DropNone;
    for (const NameTest& test : NameTests)
        if (Passes(test, upperPath)) kind = test.kind;
    return kind;
}

void ReadDropFile() {
    DropFile = {};
    DropFileDone = false;
    DropFile.DropFilePath = UpperPath(CommandTail());
    if (DropFile.DropFilePath.empty()) {
        SetLocalMode();
        return;
    }
    if (FileExists(FileName()) != 0) {
        DropFile.DropFileKind = DropKindOf(DropFile.DropFilePath);
        if (DropFile.DropFileKind != DropNone) Readers[DropFile.DropFileKind]();
    }
    if (!DropFileDone) DropFileNotFound();
}

std::optional<std::string> DropFileBytes() {
    std::string bytes;
    if (!FileRead(FileName(), bytes)) return std::nullopt;
    return bytes;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines{""};  // line 0 is unused
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == bytes.npos) end = bytes.size();
        lines.emplace_back(bytes.substr(pos, end - pos));
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return lines;
}

std::optional<std::vector<std::string>> DropFileLines(int needed) {
    std::optional<std::string> bytes = DropFileBytes();
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines = SplitLines(*bytes);
    int found = static_cast<int>(lines.size()) - 1;
    if (found < needed)
        DropFileIncomplete("line", found + 1, needed);
    lines.resize(static_cast<size_t>(needed) + 1);
    return lines;
}

void StartupFail(std::string_view line) {
    ConsoleCls();
    ConsolePrint("\r\n");
    ConsolePrint(std::string(line) + "\r\n");
    MachineReport(line);
    ProgramEnd(1);
}

void DropFileIncomplete(std::string_view unit, int first, int needed) {
    StartupFail("ERROR: " + DropFile.DropFilePath + " is incomplete: " + std::string(unit) + " " +
                NumText(first) + " of " + NumText(needed) + " is missing");
}

void DropFileNotFound() {
    StartupFail("ERROR: " + DropFile.DropFilePath + " not found or BBS type not recognized");
}
