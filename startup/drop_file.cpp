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

// What a kind's reader takes: its first lines, or a record's first bytes.
struct Reader {
    int needed;
    void (*lines)(const DropLines&);
    void (*record)(std::string_view);
};

// Indexed by kind; local mode has no reader.
constexpr std::array<Reader, 8> Readers{{
    {0, nullptr, nullptr},
    {12, ReadDorinfo, nullptr},
    {20, ReadDoorSys, nullptr},
    {9, ReadInfoBbs, nullptr},
    {29, ReadCallinfo, nullptr},
    {11, ReadSfdoors, nullptr},
    {32, ReadChainTxt, nullptr},
    {127, nullptr, ReadPcboard},
}};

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

// The file is read once, whole; one that cannot be opened is left unread.
void RunReader(const Reader& reader) {
    std::string bytes;
    if (!FileRead(FileName(), bytes)) return;
    if (reader.record) {
        int found = static_cast<int>(bytes.size());
        if (found < reader.needed) DropFileIncomplete("byte", found + 1, reader.needed);
        reader.record(bytes);
    } else {
        DropLines lines = SplitLines(bytes);
        int found = static_cast<int>(lines.size()) - 1;
        if (found < reader.needed) DropFileIncomplete("line", found + 1, reader.needed);
        reader.lines(lines);
    }
    DropFileDone = true;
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

void DropFileReset() {
    DropFile = {};
    DropFileDone = false;
}

void ReadDropFile() {
    DropFileReset();
    DropFile.DropFilePath = UpperPath(CommandTail());
    if (DropFile.DropFilePath.empty()) {
        SetLocalMode();
        return;
    }
    if (FileExists(FileName()) != 0) {
        DropFile.DropFileKind = DropKindOf(DropFile.DropFilePath);
        if (DropFile.DropFileKind != DropNone) RunReader(Readers[DropFile.DropFileKind]);
    }
    if (!DropFileDone) DropFileNotFound();
}

DropLines SplitLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    DropLines lines{""};  // line 0 is unused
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
