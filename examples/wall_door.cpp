// A one-liner wall: callers read what others wrote and leave a line of
// their own. It shows the library's everyday parts: the door's name on the
// status line, the caller's screen size, a box and a light-bar menu, a
// line field, a paged display, and a data file kept in UTF-8 while the
// caller's terminal speaks code page 437.
#include <morvan/morvan.h>

#include <cstdint>
#include <string>
#include <string_view>

using namespace morvan;

namespace {

constexpr std::string_view WallFile = "WALL.DAT";   // UTF-8, "name<TAB>line" a line
constexpr std::string_view PageFile = "WALL.TXT";   // the wall as the caller sees it
constexpr size_t KeptLines = 100;                   // the oldest go first

enum WallChoice : int16_t { ChoiceRead = 1, ChoiceWrite, ChoiceQuit };
const DoorTextTable WallMenu{"", "Read the wall", "Write a line", "Quit"};

// The caller's handle on this BBS, else the name the drop file gives.
std::string Signature() { return Caller.Alias.value_or(Texts[TextCallerName]); }

// The wall's lines, oldest first; empty when there is no wall yet.
std::string WallText() {
    std::string bytes;
    DoorDataRead(WallFile, bytes);
    return bytes;
}

// The wall in code page 437, one "name: line" a row, for the paged display.
// The file is the door's own, so any line without a TAB is passed over
// rather than trusted.
void ReadWall() {
    const std::string wall = WallText();
    std::string page;
    std::string_view rest = wall;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        page += Cp437FromUtf8(line.substr(0, tab)) + ": " + Cp437FromUtf8(line.substr(tab + 1)) + "\r\n";
    }
    if (page.empty()) page = "The wall is empty: be the first to write on it.\r\n";
    DoorCls();
    if (!DoorDataWrite(PageFile, page)) {
        DoorPrint(page);  // no data directory: the wall unpaged is better than none
        return;
    }
    ShowFilePaged(DoorDataPath(PageFile), FileKindPauseAndStop);
}

// The caller's line, kept in UTF-8 with the caller's name in front; the
// whole file is replaced, so a hang-up mid-write loses nothing.
void WriteLine(int16_t row) {
    DoorLocate(row, 3);
    std::string line;
    int16_t maximum = 60;
    DoorLineInput("Your line: ", line, 15, 1, maximum);
    if (line.empty()) return;
    std::string wall = WallText() + Utf8FromCp437(Signature()) + "\t" +
                       Utf8FromCp437(line) + "\n";
    size_t lines = 0;
    for (size_t at = wall.size() - 1; at-- > 0;)
        if (wall[at] == '\n' && ++lines == KeptLines) {
            wall.erase(0, at + 1);
            break;
        }
    DoorLocate(static_cast<int16_t>(row + 2), 3);
    DoorPrint(DoorDataWrite(WallFile, wall) ? "On the wall." : "The wall cannot be written.");
}

void Frame(const DoorScreen& screen) {
    DoorCls();
    DoorColor(15, 1);
    DoorBox(10, 1, 70, 4, BoxDouble, BoxShadow);
    DoorLocate(2, 13);
    DoorPrintUtf8("The Wall ─ one line each, ");  // this file is UTF-8
    DoorPrint(Signature() + ".");  // the drop file's code page 437
    DoorLocate(3, 13);
    DoorPrint("Your screen: " + NumText(screen.cols) + " x " + NumText(screen.rows) +
              (screen.reported ? "" : " (a guess)"));
    DoorColor(7, 0);
}

// A plain terminal cannot draw the box or the bar: keys instead.
int16_t PlainChoice() {
    DoorPrintLine("");
    DoorPrint("R)ead the wall, W)rite a line, Q)uit: ");
    for (;;) {
        char key = UpperCase(DoorGetKey().c_str()[0]);
        if (key == 'R') return ChoiceRead;
        if (key == 'W') return ChoiceWrite;
        if (key == 'Q') return ChoiceQuit;
    }
}

int16_t Choose(const DoorScreen& screen) {
    Frame(screen);
    if (GetGraphicsLevel() == 0) return PlainChoice();
    int16_t chosen = 0;
    LightBarMenu("[ Wall ]", WallMenu, ChoiceQuit, chosen, 11, 14, 1, 7, BoxDoubleHorizontal,
                 BoxShadow);
    return chosen;
}

}  // namespace

int main(int argc, char** argv) {
    MachineStart(argc, argv);  // the machine first: arguments, terminal, signals
    DoorStartup();             // the drop file, the door's tables, DoorInit
    SetDoorTitle("WALL v1.0");
    const DoorScreen screen = DoorScreenSize();
    for (int16_t choice = Choose(screen); choice != ChoiceQuit; choice = Choose(screen)) {
        if (choice == ChoiceRead) {
            ReadWall();
        } else {
            WriteLine(GetGraphicsLevel() == 0 ? 1 : 15);
        }
        DoorNewLine(1);
        DoorPrint("Press any key.");
        DoorGetKey();
    }
    DoorCls();
    DoorPrintLine("Goodbye, " + Texts[TextCallerName] + ".");
    DoorExit();  // back to the BBS with status 0; it does not return
}
