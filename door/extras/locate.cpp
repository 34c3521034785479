// DoorLocate in the caller's three forms.
#include "door/extras/locate.h"

#include "door/door.h"
#include "door/mode.h"
#include "door/terminal/local.h"
#include "platform/ascii.h"
#include "platform/avatar.h"

#include <string>

namespace morvan {

namespace {

// Line ends to reach the row, then blanks up to the column; the local
// cursor mirrors the caller's, so it tells how far there is to go.
void PlainLocate(int16_t row, int16_t column) {
    DoorNewLine(static_cast<int16_t>(row - Local.CursorRow));
    int blanks = column - Local.CursorCol;
    if (blanks > 0) DoorPrint(std::string(static_cast<size_t>(blanks), ' '));
}

}  // namespace

void DoorLocate(int16_t row, int16_t column) {
    switch (OutputMode()) {
        case Graphics::Plain: PlainLocate(row, column); break;
        case Graphics::Ansi:
            DoorPrint("\x1b[" + NumText(row) + ";" + NumText(column) + "H");
            break;
        case Graphics::Avatar: {
            const char command[] = {CtrlV, AvatarGoto, static_cast<char>(row & 0xFF),
                                    static_cast<char>(column & 0xFF)};
            DoorPrint(std::string_view(command, sizeof command));
            break;
        }
    }
}

}  // namespace morvan
