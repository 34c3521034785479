// The display engine: a text or a file in 12-byte pieces or line by line,
// with a key check after each, and the public routines that lead into it.
#include "door/extras/display.h"

#include "door/door.h"
#include "door/extras/fields.h"
#include "door/mode.h"
#include "door/terminal/display_file.h"

#include "platform/machine.h"

#include <array>

namespace morvan {

namespace {

constexpr size_t PieceSize = 12;

// What each mode shows and which keys act while it shows.
struct ModeRow {
    bool file;        // a file, else a text
    bool paged;       // line by line with the More prompt
    int header;       // text printed first, 0 for none
    bool pauseKey;    // text 12 pauses
    bool stopKey;     // text 13 stops
    bool hotKeys;     // a hot key ends the display
    bool waitAtEnd;   // the hot-key wait follows
};

constexpr std::array<ModeRow, 10> Modes{{
    {},                                                        // unused
    {false, false, 0, false, false, true, true},               // 1
    {false, false, 0, false, false, true, false},              // 2
    {false, false, 0, true, true, true, false},                // 3
    {true, false, 0, false, false, true, true},                // 4
    {true, false, 0, false, false, true, false},               // 5
    {true, false, TextStopOrPause, true, true, false, false},  // 6
    {true, false, TextPauseOnly, true, false, false, false},   // 7
    {true, true, TextStopOrPause, true, true, false, false},   // 8
    {true, true, TextPauseOnly, true, false, false, false},    // 9
}};

// One display's flags; the More prompt runs a display of its own inside.
struct ShowRun {
    int16_t mode;
    std::string& hotKeys;
    bool stop = false;
    bool keysActive = false;
    std::string lastKey;  // upper-cased
};

// Any other mode up to 3 is a text, any above 9 a file.
int16_t ModeToShow(int16_t mode) {
    if (mode > ShowPagedPause) return ShowFileReturn;
    if (mode < ShowTextWait) return ShowTextReturn;
    return mode;
}

// Until the longest pause has passed or a key comes; the key only ends it.
// Counted across midnight, so a pause begun just before it lasts as long.
void Pause() {
    int32_t start = DoorClock();
    DoorFlushInput();
    while (KeyReady() == 0 && SecondsSince(start, DoorClock()) < Settings[SettingPauseSeconds])
        MultitaskerRelease();
    DoorFlushInput();
}

void EndByHotKey(ShowRun& run) {
    run.stop = true;
    run.hotKeys = run.lastKey;
    DoorFlushOutput();
}

// A key is waiting: act on it as the mode says; any other is dropped.
void KeyStep(ShowRun& run) {
    run.lastKey = UpperText(DoorGetKey());
    const ModeRow& row = Modes[static_cast<size_t>(run.mode)];
    if (row.pauseKey && run.lastKey == UpperText(Texts[TextPauseKey])) {
        Pause();
        return;
    }
    if (row.stopKey && run.lastKey == UpperText(Texts[TextStopKey])) {
        run.stop = true;
        DoorFlushOutput();
    }
    if (!row.hotKeys) return;
    if (run.lastKey.size() == 1 && run.hotKeys.find(run.lastKey[0]) != std::string::npos)
        EndByHotKey(run);
}

// The look after each piece or line: the sysop keys always, a key of the
// caller's only when display keys are on.
void AfterPiece(ShowRun& run) {
    if (KeyReady() != 0 && run.keysActive) KeyStep(run);
}

// No key can end a wait without hot keys: it returns at once.
void HotKeyWait(ShowRun& run) {
    if (run.hotKeys.empty()) return;
    run.keysActive = true;
    while (!run.stop) {
        KeyWait();
        KeyStep(run);
    }
}

void ShowTextSource(std::string_view text, ShowRun& run) {
    for (size_t at = 0; at < text.size(); at += PieceSize) {
        DoorPrint(text.substr(at, PieceSize));
        AfterPiece(run);
        if (run.stop) {
            run.hotKeys = run.lastKey;
            break;
        }
    }
    if (run.mode == ShowTextWait && run.hotKeys != run.lastKey) HotKeyWait(run);
}

// The nested display of text 20; true when the caller answered stop.
bool MoreSaysStop() {
    std::string hotKeys = Texts[TextMoreYes] + Texts[TextMoreNo] + "\r";
    std::string answer;
    ShowText(Texts[TextMore], hotKeys, answer, 0);
    if (answer != "\r") DoorPrint(answer);
    DoorPrint(Texts[TextMoreRubOut]);
    return answer == UpperText(Texts[TextMoreNo]);
}

// The file's bytes are decoded as AVATAR by the caller's terminal, or by
// the local screen when there is no caller.
DisplayFile ShownFile() {
    DisplayFile file;
    file.avatar = OutputMode() == Graphics::Avatar || State.LocalAvatar != 0;
    return file;
}

// A display file read a part at a time. Each read takes a SAUCE record's
// length more than the part, so the part that holds the file's end knows it
// and can leave a SAUCE record out.
struct FileParts {
    std::string_view name;
    uint64_t offset = 0;
    std::string part;
    bool last = false;    // the part holds the file's end
    bool failed = false;  // the file could not be read
};

// The next part into parts.part; false when none is left.
bool NextPart(FileParts& parts) {
    if (parts.last) return false;
    if (!FileReadPart(parts.name, parts.offset, DisplayReadPart + SauceRecordSize, parts.part)) {
        parts.failed = parts.last = true;
        return false;
    }
    if (parts.part.size() == DisplayReadPart + SauceRecordSize) {
        parts.part.resize(DisplayReadPart);
    } else {
        parts.last = true;
        if (EndsInSauce(parts.part)) parts.part.resize(parts.part.size() - SauceRecordSize);
    }
    parts.offset += parts.part.size();
    return !parts.part.empty();
}

// Opens the display: the first part is read, or the file is not found.
bool FirstPart(FileParts& parts) {
    if (FileExists(parts.name) == 0) return false;
    NextPart(parts);
    return !parts.failed;
}

// A line longer than this goes out in stretches of it as it is read, so a
// file without line ends is held no more than a file with them.
constexpr size_t LineHold = DisplayReadPart;

// The counter starts at 2, so the first screen holds two lines fewer than
// the later ones: the header's. A line counts, and the More prompt comes,
// as soon as it is known to be there: at its first byte or its end.
void ShowLines(FileParts& parts, ShowRun& run) {
    DisplayFile file = ShownFile();
    int16_t count = 2;
    std::string line;
    bool open = false;  // a line is under way
    size_t pos = 0;
    for (bool more = !parts.part.empty(); more && !run.stop;) {
        std::string_view text;
        const DisplayLineEnd end = DisplayFileLinePart(file, parts.part, pos, text);
        if (!open && (end == DisplayLineEnd::Line || !text.empty())) {
            open = true;
            if (++count == State.TextWindowBottom) {
                count = 1;
                if (MoreSaysStop()) return;
            }
        }
        line += text;
        if (end == DisplayLineEnd::Part) {
            if (line.size() >= LineHold) {
                DoorPrint(line);
                line.clear();
            }
            more = NextPart(parts);
            pos = 0;
            continue;
        }
        if (open) {
            DoorPrintLine(line);
            AfterPiece(run);
        }
        line.clear();
        open = false;
        more = end == DisplayLineEnd::Line;
    }
    if (open && !run.stop) {
        DoorPrintLine(line);
        AfterPiece(run);
    }
}

// Pieces are cut from what the rule sends, so they fall where they would
// with the whole file at once; what is left of a part waits for the next.
void ShowPieces(FileParts& parts, ShowRun& run) {
    DisplayFile file = ShownFile();
    std::string shown;
    size_t at = 0;
    for (bool more = !parts.part.empty(); more && !run.stop; more = !file.ended && NextPart(parts)) {
        shown.erase(0, at);
        at = 0;
        DisplayFileSend(file, parts.part, shown);
        for (; shown.size() - at >= PieceSize && !run.stop; at += PieceSize) {
            DoorPrint(std::string_view(shown).substr(at, PieceSize));
            AfterPiece(run);
        }
    }
    if (!run.stop && at < shown.size()) {
        DoorPrint(std::string_view(shown).substr(at));
        AfterPiece(run);
    }
}

void ShowFileSource(std::string_view name, int16_t& mode, ShowRun& run) {
    FileParts parts;
    parts.name = name;
    if (!FirstPart(parts)) {
        FileNotFound(name);
        return;
    }
    run.keysActive = State.DisplayKeys != 0;
    const ModeRow& row = Modes[static_cast<size_t>(run.mode)];
    if (row.header != 0) DoorPrintLine(DoorLeadingClear(Texts[static_cast<size_t>(row.header)]));
    if (row.paged) {
        run.mode = run.mode == ShowPagedStop ? ShowFileStop : ShowFilePause;
        mode = run.mode;
        ShowLines(parts, run);
        return;
    }
    ShowPieces(parts, run);
    if (row.waitAtEnd && !run.stop) HotKeyWait(run);
}

// A file sent to the line alone, read a part at a time: its lines end at
// CR, LF or CR LF, also where a CR LF is cut between two parts.
struct RawLines {
    std::string line;            // what is held of the line under way
    bool open = false;           // a line is under way, held or partly sent
    bool lineFeedJoins = false;  // the last part ended in a CR
};

void SendRawPart(RawLines& raw, std::string_view part) {
    size_t pos = 0;
    if (raw.lineFeedJoins && !part.empty() && part[0] == '\n') ++pos;
    raw.lineFeedJoins = false;
    for (;;) {
        const size_t end = part.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            raw.line += part.substr(pos);
            raw.open = raw.open || pos < part.size();
            // A line without an end yet goes on as it comes: the line gets
            // the same bytes.
            if (raw.line.size() >= LineHold) {
                LineSend(raw.line);
                raw.line.clear();
            }
            return;
        }
        raw.line += part.substr(pos, end - pos);
        raw.line += LineEnd;
        LineSend(raw.line);
        raw.line.clear();
        raw.open = false;
        pos = end + 1;
        if (part[end] == '\r') {
            if (pos == part.size()) raw.lineFeedJoins = true;
            else if (part[pos] == '\n') ++pos;
        }
    }
}

}  // namespace

void ShowCore(std::string_view source, int16_t& mode, std::string& hotKeys) {
    hotKeys = UpperText(hotKeys);
    DoorMonitor(0);
    ShowRun run{ModeToShow(mode), hotKeys, false, false, {}};
    if (Modes[static_cast<size_t>(run.mode)].file) {
        ShowFileSource(source, mode, run);
    } else {
        run.keysActive = State.DisplayKeys != 0;
        ShowTextSource(source, run);
    }
}

// A plain caller gets the ASCII version; a kind of 2 or more shows the file
// and returns, as kind 1 does.
void ShowGraphicsFile(std::string_view baseName, std::string_view hotKeys,
                      std::string& result, int16_t kind) {
    std::string name = std::string(baseName) + ".ANS";
    if (OutputMode() == Graphics::Plain || FileExists(name) == 0) {
        const bool ansTried = OutputMode() != Graphics::Plain;
        name = std::string(baseName) + ".ASC";
        if (FileExists(name) == 0) {
            FileNotFound(ansTried ? std::string(baseName) + ".ANS or " + name : name);
            return;
        }
    }
    int16_t mode = kind <= 0 ? ShowFileWait : ShowFileReturn;
    std::string keys(hotKeys);
    ShowCore(name, mode, keys);
    result = keys;
}

void ShowFile(std::string_view fileName, int16_t kind) {
    int16_t mode = kind == 1 ? ShowFilePause : ShowFileStop;
    std::string none;
    ShowCore(fileName, mode, none);
}

void ShowFilePaged(std::string_view fileName, int16_t kind) {
    int16_t mode = kind == 0 ? ShowPagedStop : ShowPagedPause;
    std::string none;
    ShowCore(fileName, mode, none);
}

void ShowText(std::string_view text, std::string& hotKeys, std::string& result, int16_t kind) {
    static constexpr std::array<int16_t, 3> ModeOfKind{ShowTextWait, ShowTextReturn, ShowTextPaused};
    int16_t mode = (kind >= 0 && kind <= 2) ? ModeOfKind[static_cast<size_t>(kind)] : int16_t{0};
    ShowCore(text, mode, hotKeys);
    result = hotKeys;
}

void SendFileRaw(std::string_view fileName) {
    std::string part;
    if (FileExists(fileName) == 0 || !FileReadPart(fileName, 0, DisplayReadPart, part)) {
        FileNotFound(fileName);
        return;
    }
    RawLines raw;
    for (uint64_t offset = 0; !part.empty();) {
        SendRawPart(raw, part);
        offset += part.size();
        if (part.size() < DisplayReadPart || !FileReadPart(fileName, offset, DisplayReadPart, part)) break;
    }
    if (raw.open) LineSend(raw.line + std::string(LineEnd));
}

// The caller's notice names no file: the sysop's does.
void FileNotFound(std::string_view name) {
    MachineReport("display file " + std::string(name) + " not found");
    DoorPrintLine(Texts[TextFileNotFound]);
    TickWait(Settings[SettingNotFoundTicks]);
}

// FOSSIL numbers its ports from 0.
void DoorFlushOutput() {
    if (State.LineMode != 0) return;
    Registers in, out;
    in.ax = FossilPurgeOutput;
    in.dx = static_cast<uint16_t>(State.PortNumber - 1);
    IntCall(FossilInterrupt, in, out);
}

}  // namespace morvan
