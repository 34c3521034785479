// The sysop command menu: its screen, the choice read at the local
// keyboard, the three batch commands and the final wait for Enter.
#include "menu/menu.h"

#include "door/calllog.h"
#include "door/door.h"
#include "platform/console.h"
#include "platform/machine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvan {

namespace {

struct MenuCommand {
    int16_t choice;
    int16_t colour;           // the entry's foreground, on black
    std::string_view entry;   // centred on the menu
    std::string_view notice;  // printed before the batch file runs
    std::string_view batch;
};

constexpr std::array<MenuCommand, 3> MenuCommands{{
    {2, 9, "2) Edit Menus", "Loading Menu Editor", "C:\\MORVN\\MENU.BAT"},
    {3, 12, "3) Edit Files", "Loading File Editor", "C:\\MORVN\\FILE.BAT"},
    {4, 11, "4) Config N1 ", "Loading Configuration for Node 1", "C:\\MORVN\\CONFIG.BAT"},
}};

constexpr std::string_view MenuTitle = "MV-System Command Menu";
constexpr std::string_view MenuPrompt =
    " Choose 2, 3, 4, or Just Press Enter to Return to System? ";
constexpr std::string_view RedoText = "Redo from start";
constexpr std::string_view QuitText = "Press [Enter] to quit this Program.";

enum class MenuState {
    ShowingMenu,      // drawing, reading the number, running a tool
    WaitingForEnter,  // after the loop, until a CR comes
};

void DrawMenu() {
    DoorCls();
    DoorPrintLine("");
    DoorColor(11, 0);
    DoorPrintLine("");
    DoorColor(13, 0);
    DoorPrintLine(DoorCenter(MenuTitle));
    DoorPrintLine("");
    for (const MenuCommand& command : MenuCommands) {
        DoorColor(command.colour, 0);
        DoorPrintLine(DoorCenter(command.entry));
        DoorPrintLine("");
    }
    DoorColor(14, 0);
    DoorNewLine(2);
}

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Blanks around the number and a sign are allowed, a fraction is rounded;
// letters, a lone sign or point, and anything outside 16 bits ask again.
std::optional<int16_t> MenuNumber(std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    std::string_view text = line.substr(first, line.find_last_not_of(' ') - first + 1);
    if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!AllDigits(whole) || !AllDigits(fraction)) return std::nullopt;
    const std::optional<int64_t> value = RoundedLeadingNumber(line);
    if (!value || *value < -32768 || *value > 32767) return std::nullopt;
    return static_cast<int16_t>(*value);
}

// Local only: the caller sees neither the prompt nor what the sysop types.
int16_t ReadChoice() {
    ConsoleLocate(20, 5);
    for (;;) {
        if (std::optional<int16_t> number = MenuNumber(ConsoleLineInput(MenuPrompt)))
            return *number;
        ConsolePrint(RedoText);
        ConsolePrint("\r\n");
    }
}

const MenuCommand* FindCommand(int16_t choice) {
    for (const MenuCommand& command : MenuCommands)
        if (command.choice == choice) return &command;
    return nullptr;
}

void PrintQuitPrompt() {
    DoorPrintLine("");
    DoorColor(15, 0);
    DoorNewLine(5);
    DoorPrintLine(QuitText);
}

MenuState ShowMenu() {
    DrawMenu();
    ConsoleColor(15, 0);
    DoorNewLine(2);
    const int16_t MenuChoice = ReadChoice();
    DoorNewLine(2);
    const MenuCommand* command = FindCommand(MenuChoice);
    if (command == nullptr) {
        PrintQuitPrompt();
        return MenuState::WaitingForEnter;
    }
    DoorPrintLine(command->notice);
    RunBatch(command->batch);
    return MenuState::ShowingMenu;
}

// One poll. DoorInkey alone would not notice a caller who hangs up here,
// and the node would stay taken until the time limit ran out.
MenuState WaitForEnter() {
    CarrierWatch();
    if (DoorInkey() == "\r") {
        CallLogEnding(CallEnding::Enter);
        DoorExit();
    }
    return MenuState::WaitingForEnter;
}

}  // namespace

void MenuRun() {
    MenuState state = MenuState::ShowingMenu;
    for (;;) {
        switch (state) {
        case MenuState::ShowingMenu: state = ShowMenu(); break;
        case MenuState::WaitingForEnter: state = WaitForEnter(); break;
        }
    }
}

}  // namespace morvan
