// The display engine: a text or a file in 12-byte pieces or line by line,
// with a key check after each, and the public routines that lead into it.
#include "door/extras/display.h"

#include "door/door.h"
#include "door/extras/fields.h"
#include "door/mode.h"
#include "door/terminal/display_file.h"

#include "platform/machine.h"

#include <array>

namespace {

constexpr size_t PieceSize = 12;
constexpr int16_t FossilInterrupt = 0x14;
constexpr uint16_t FossilPurgeOutput = 0x0900;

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

void ShowPieces(std::string_view bytes, ShowRun& run) {
    for (size_t at = 0; at < bytes.size() && !run.stop; at += PieceSize) {
        DoorPrint(bytes.substr(at, PieceSize));
        AfterPiece(run);
    }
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

// The counter starts at 2, so the first screen holds two lines fewer than
// the later ones: the header's.
void ShowLines(std::string_view bytes, ShowRun& run) {
    DisplayFile file = ShownFile();
    int16_t count = 2;
    size_t pos = 0;
    std::string_view line;
    while (!run.stop && DisplayFileLine(file, bytes, pos, line)) {
        if (++count == State.TextWindowBottom) {
            count = 1;
            if (MoreSaysStop()) return;
        }
        DoorPrintLine(line);
        AfterPiece(run);
    }
}

void ShowFileSource(std::string_view name, int16_t& mode, ShowRun& run) {
    std::string bytes;
    if (FileExists(name) == 0 || !FileRead(name, bytes)) {
        FileNotFound();
        return;
    }
    run.keysActive = State.DisplayKeys != 0;
    const ModeRow& row = Modes[static_cast<size_t>(run.mode)];
    if (row.header != 0) DoorPrintLine(Texts[static_cast<size_t>(row.header)]);
    if (row.paged) {
        run.mode = run.mode == ShowPagedStop ? ShowFileStop : ShowFilePause;
        mode = run.mode;
        ShowLines(bytes, run);
        return;
    }
    DisplayFile file = ShownFile();
    std::string shown;
    DisplayFileSend(file, bytes, shown);
    ShowPieces(shown, run);
    if (row.waitAtEnd && !run.stop) HotKeyWait(run);
}

// The line at pos, which moves past its end: CR, LF or CR LF.
std::string_view NextFileLine(std::string_view bytes, size_t& pos) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    return line;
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
        name = std::string(baseName) + ".ASC";
        if (FileExists(name) == 0) {
            FileNotFound();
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
    std::string bytes;
    if (FileExists(fileName) == 0 || !FileRead(fileName, bytes)) {
        FileNotFound();
        return;
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        std::string line(NextFileLine(bytes, pos));
        line += LineEnd;
        LineSend(line);
    }
}

void FileNotFound() {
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
