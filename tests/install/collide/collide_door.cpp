// A door with names of its own that the library has too: its state, its
// line and screen records, its key names. Each is a global definition, so
// a library name of the same spelling outside namespace morvan would fail
// to compile or to link here.
#include <morvan/morvan.h>

#include <string>

struct Screen {
    int rows, cols;
};
struct Line {
    std::string text;
};
enum Key { Esc = 27, KeyUp = 72 };
constexpr const char* LineEnd = "\n";
int State = 0;
bool Local = false;

int main(int argc, char** argv) {
    morvan::MachineStart(argc, argv);
    morvan::DoorStartup();
    const morvan::DoorScreen size = morvan::DoorScreenSize();
    const Screen screen{size.rows, size.cols};
    Line line{"Hello, " + morvan::Texts[morvan::TextCallerName] + LineEnd};
    Local = morvan::State.LocalMode == 1;
    State = screen.rows;
    morvan::DoorPrint(line.text);
    if (morvan::DoorInkey() == std::string(1, static_cast<char>(Esc)) || KeyUp == 0) State = 0;
    morvan::DoorExit();
}
