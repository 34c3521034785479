// The command tail, the drop-file kind, the file's lines and the start-up's
// error ending.
#include "startup/startup.h"

#include "door/calllog.h"

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace morvan {

DropFileInfo DropFile;
DoorCaller Caller;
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

constexpr std::array<NameTest, 8> NameTests{{
    {DropDorinfo, "DORINFO", "", false},
    {DropDoorSys, "DOOR.SYS", "", false},
    {DropInfoBbs, "INFO.BBS", "", true},
    {DropCallinfo, "CALLINF", "", false},
    {DropSfdoors, "SF", ".DAT", false},
    {DropChainTxt, "CHAIN.TXT", "", false},
    {DropPcboard, "PCBOARD", "", false},
    {DropDoor32, "DOOR32.SYS", "", false},
}};

// What a kind's reader takes: the start-up needs its first lines (or a
// record's first bytes); the caller's record reads on as far as wanted,
// where the file goes on.
struct Reader {
    int needed;
    int wanted;
    void (*lines)(const DropLines&);
    void (*record)(std::string_view);
    void (*callerLines)(const DropLines&);
    void (*callerRecord)(std::string_view);
};

// Indexed by kind; local mode has no reader.
constexpr std::array<Reader, 9> Readers{{
    {0, 0, nullptr, nullptr, nullptr, nullptr},
    {12, 12, ReadDorinfo, nullptr, ReadDorinfoCaller, nullptr},
    {20, 36, ReadDoorSys, nullptr, ReadDoorSysCaller, nullptr},
    {8, 8, ReadInfoBbs, nullptr, ReadInfoBbsCaller, nullptr},
    {29, 29, ReadCallinfo, nullptr, ReadCallinfoCaller, nullptr},
    {10, 11, ReadSfdoors, nullptr, ReadSfdoorsCaller, nullptr},
    {21, 23, ReadChainTxt, nullptr, ReadChainTxtCaller, nullptr},
    {126, 127, nullptr, ReadPcboard, nullptr, ReadPcboardCaller},
    {11, 11, ReadDoor32, nullptr, ReadDoor32Caller, nullptr},
}};

// How much of the file one read takes while lines are collected.
constexpr size_t ReadPiece = 65536;
// What the caller's record may read past the start-up's lines.
constexpr size_t ExtraBytes = DropLineCap;

bool Passes(const NameTest& test, std::string_view path) {
    if (test.atEnd) return path.ends_with(test.text);
    return path.find(test.text) != path.npos &&
           (test.also.empty() || path.find(test.also) != path.npos);
}

std::string AfterBlanks(std::string_view tail) {
    size_t start = tail.find_first_not_of(' ');
    return std::string(start == tail.npos ? "" : tail.substr(start));
}

// The name as the machine is asked about it: spelled as the BBS gave it,
// so that the file it named is the one read, and without the blanks a BBS
// may leave after it, which no file name ends in.
std::string_view FileName() {
    std::string_view name = DropFile.DropFileName;
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The first lines, read piece by piece; false when the file cannot be
// read. Once the needed lines are in, the wanted ones must come within
// ExtraBytes more, so that a file of any size costs no more than its
// needed lines; a line cut there is not taken.
bool ReadLines(size_t needed, size_t wanted, DropLines& lines) {
    DropLineCollector collector(wanted);
    std::string piece;
    size_t extraLeft = ExtraBytes;
    for (uint64_t offset = 0; !collector.Full(); offset += piece.size()) {
        bool extra = collector.lines.size() > needed;
        if (extra && extraLeft == 0) {
            collector.pending = false;
            break;
        }
        if (!FileReadPart(FileName(), offset, extra ? extraLeft : ReadPiece, piece)) return false;
        if (piece.empty()) break;
        if (extra) extraLeft -= piece.size();
        collector.Feed(piece);
    }
    lines = collector.Finish();
    return true;
}

// The file is read from its start, only as far as the reader needs; one
// that cannot be opened is left unread.
void RunReader(const Reader& reader) {
    size_t wanted = static_cast<size_t>(reader.wanted);
    if (reader.record) {
        std::string bytes;
        if (!FileReadPart(FileName(), 0, wanted, bytes)) return;
        if (bytes.size() < static_cast<size_t>(reader.needed))
            DropFileIncomplete("byte", static_cast<int>(bytes.size()) + 1, reader.needed);
        reader.record(bytes);
        reader.callerRecord(bytes);
    } else {
        DropLines lines;
        if (!ReadLines(static_cast<size_t>(reader.needed), wanted, lines)) return;
        int found = static_cast<int>(lines.size()) - 1;
        if (found < reader.needed) DropFileIncomplete("line", found + 1, reader.needed);
        reader.lines(lines);
        reader.callerLines(lines);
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
    Caller.SecondsLeft = 180 * 60;
}

// The caller's terminal as door start-up reads the mode: its leading
// number, 2 and above being AVATAR.
int16_t GraphicsOf(std::string_view mode) {
    return static_cast<int16_t>(std::clamp<int32_t>(TextToLong(mode), 0, 2));
}

// The sysop's graphics setting wins over whatever the drop file says.
void FinishRecords() {
    std::string mode = GraphicsOverride();
    if (!mode.empty()) DropFile.GraphicsMode = mode;
    Caller.Name = DropFile.CallerName;
    Caller.Graphics = GraphicsOf(DropFile.GraphicsMode);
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
    Caller = {};
    DropFileDone = false;
}

void ReadDropFile() {
    DropFileReset();
    DropFile.DropFileName = AfterBlanks(CommandTail());
    DropFile.DropFilePath = UpperText(DropFile.DropFileName);
    if (DropFile.DropFilePath.empty()) {
        SetLocalMode();
    } else {
        if (FileExists(FileName()) != 0) {
            DropFile.DropFileKind = DropKindOf(DropFile.DropFilePath);
            if (DropFile.DropFileKind != DropNone) RunReader(Readers[DropFile.DropFileKind]);
        }
        if (!DropFileDone) DropFileNotFound();
    }
    FinishRecords();
}

void DropLineCollector::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (Full()) return;
        if (afterCr) {
            afterCr = false;
            if (c == '\n') continue;
        }
        if (c == CtrlZ) {
            ended = true;
        } else if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            pending = false;
            afterCr = c == '\r';
        } else {
            if (current.size() < DropLineCap) current.push_back(c);
            pending = true;
        }
    }
}

DropLines DropLineCollector::Finish() {
    if (pending) lines.push_back(std::move(current));
    current.clear();
    pending = false;
    return std::move(lines);
}

DropLines SplitLines(std::string_view bytes) {
    DropLineCollector collector(SIZE_MAX);
    collector.Feed(bytes);
    return collector.Finish();
}

void StartupFail(std::string_view line) {
    // The call log says which file failed, as far as it was recognised.
    CallLogCaller(DropFile.DropFileKind, DropFile.DropFilePath, DropFile.NodeText);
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

}  // namespace morvan
