// A short tour of the door library's screen routines, to read top to
// bottom: a framed box, a light-bar menu, a masked field, a line field and
// a display file.
// Every routine here draws on the caller's terminal and the sysop's screen
// alike, and every wait watches the carrier, the time limit, inactivity and
// the sysop's hot-keys, so the door may end inside any of them.
#include <morvan/morvan.h>

#include <cstdint>
#include <string>
#include <string_view>

using namespace morvan;

namespace {

// The menu's entries, from 1 as the library's tables are. The first letter
// of each is its hot letter (compared exactly: "Q" picks Quit, "q" does not).
enum TourStop : int16_t { StopPhone = 1, StopName, StopArt, StopQuit };
const DoorTextTable TourMenu{"",
                             "Phone number: a masked field",
                             "Name: a line field",
                             "Art: a display file",
                             "Quit"};

constexpr int16_t FieldRow = 17;  // below the menu and its shadow

// A double-line box in white on blue, with a shadow, and two lines in it.
void Welcome() {
    DoorCls();
    DoorColor(15, 1);
    DoorBox(10, 1, 70, 4, BoxDouble, BoxShadow);  // left, top, right, bottom; keeps the colour
    DoorLocate(2, 13);
    DoorPrint("Welcome, " + Texts[TextCallerName] + ", to the MORVAN door tour.");
    DoorLocate(3, 13);
    DoorPrint("Up/Down (or 8/2) and Enter, or an entry's capital letter.");
    DoorColor(7, 0);
}

// Light cyan entries with yellow hot letters on blue, centred, from row 7.
int16_t ChooseStop() {
    int16_t chosen = 0;
    LightBarMenu("[ Tour ]", TourMenu, static_cast<int16_t>(TourMenu.size() - 1), chosen,
                 11, 14, 1, 7, BoxDoubleHorizontal, BoxShadow);  // normal, hot, background, top row
    return chosen;
}

void ShowAnswer(const std::string& what, const std::string& answer) {
    DoorLocate(FieldRow + 2, 3);
    DoorColor(10, 0);
    DoorPrint(what + answer);
    DoorColor(7, 0);
    DoorLocate(FieldRow + 4, 3);
    DoorPrint("Press any key for the menu.");
    DoorGetKey();  // waits in KeyWait, like every field
}

// "9" positions take digits; the brackets, the blank and the hyphen are
// shown and stepped over. Enter is refused until every digit is in.
void PhoneStop() {
    DoorLocate(FieldRow, 3);
    DoorPrint("Your phone number: ");
    std::string phone;
    DoorMaskedInput("(999) 999-9999", phone);
    ShowAnswer("You typed ", phone);
}

// A bar of 20 cells in yellow on red. A negative maximum turns every
// letter into a capital; the field makes the variable positive again.
void NameStop() {
    DoorLocate(FieldRow, 3);
    std::string name;
    int16_t maximum = -20;
    DoorLineInput("Your handle: ", name, 14, 4, maximum);
    ShowAnswer("Hello, ", name);
}

// The art stands beside the program; a sysop may keep it on drive C:.
std::string ArtBase() {
    std::string besideProgram = ProgramDir() + "TOUR";
    if (FileExists(besideProgram + ".ANS") != 0 || FileExists(besideProgram + ".ASC") != 0)
        return besideProgram;
    return "C:\\TOUR";
}

// TOUR.ANS for a caller with ANSI or AVATAR, TOUR.ASC for a plain one (the
// name's case does not matter). With no hot keys it returns after the
// file; a missing file is told, and the tour goes on.
void ShowArt(std::string_view then) {
    std::string pressed;
    ShowGraphicsFile(ArtBase(), "", pressed, GraphicsKindReturn);
    DoorNewLine(1);
    DoorPrint(then);
    DoorGetKey();
}

void ArtStop() {
    DoorCls();
    ShowArt("Press any key for the menu.");
}

// The menu until the caller picks Quit.
void MenuTour() {
    for (;;) {
        Welcome();
        switch (ChooseStop()) {
            case StopPhone: PhoneStop(); break;
            case StopName: NameStop(); break;
            case StopArt: ArtStop(); break;
            case StopQuit: return;
        }
    }
}

// A plain terminal cannot move its cursor up or left, which the boxes, the
// light bar and the fields need: it is shown the ASCII art and told so.
void PlainTour() {
    ShowArt("The rest of the tour needs an ANSI or AVATAR terminal. Press any key.");
}

}  // namespace

int main(int argc, char** argv) {
    MachineStart(argc, argv);  // the machine first: arguments, terminal, signals
    DoorStartup();             // the drop file, the door's tables, DoorInit
    if (GetGraphicsLevel() == 0) {
        PlainTour();
    } else {
        MenuTour();
    }
    DoorCls();
    DoorPrintLine("Goodbye, " + Texts[TextCallerName] + ".");
    DoorExit();  // back to the BBS with status 0; it does not return
}
