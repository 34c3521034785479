// morvan-render: feeds a display file from standard input through the
// local emulator on a fresh screen, as the door's file display sends it,
// and prints the grid, its attributes and the cursor.
#include "door/door.h"
#include "door/terminal/display_file.h"
#include "door/terminal/local.h"
#include "platform/video.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace morvan {

namespace {

// What DoorInit leaves: a blank page in light grey, the emulator reset.
void FreshScreen(bool avatar) {
    VideoFillCells(TextPage, TextRows * TextCols, ' ', 0x07);
    State.LocalAvatar = avatar ? 1 : 0;
    LocalReset();
}

void PrintHexRows(int byteOfCell) {
    static const char digits[] = "0123456789ABCDEF";
    char line[TextCols * 2 + 1];
    for (int row = 0; row < TextRows; ++row) {
        for (int col = 0; col < TextCols; ++col) {
            const uint8_t value = TextPage[row * TextRowBytes + col * 2 + byteOfCell];
            line[col * 2] = digits[value >> 4];
            line[col * 2 + 1] = digits[value & 0x0F];
        }
        line[TextCols * 2] = '\n';
        std::fwrite(line, 1, sizeof line, stdout);
    }
}

int Usage() {
    std::fputs("usage: morvan-render [--no-avatar] < bytes\n", stderr);
    return 2;
}

}  // namespace

}  // namespace morvan

using namespace morvan;

int main(int argc, char** argv) {
    bool avatar = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-avatar") == 0) {
            avatar = false;
        } else {
            return Usage();
        }
    }
    FreshScreen(avatar);
    // The last bytes read wait at the front of the buffer until more come
    // or the input ends, which tells whether they are a SAUCE record.
    static char buffer[SauceRecordSize + (1 << 16)];
    size_t held = 0, got;
    DisplayFile file;
    file.avatar = avatar;  // the file is decoded as the screen decodes it
    std::string shown;
    while ((got = std::fread(buffer + held, 1, sizeof buffer - held, stdin)) > 0) {
        held += got;
        if (held <= SauceRecordSize) continue;
        const size_t ready = held - SauceRecordSize;
        shown.clear();
        DisplayFileSend(file, std::string_view(buffer, ready), shown);
        LocalWrite(shown);
        std::memmove(buffer, buffer + ready, SauceRecordSize);
        held = SauceRecordSize;
    }
    std::string_view rest(buffer, held);
    if (EndsInSauce(rest)) rest.remove_suffix(SauceRecordSize);
    shown.clear();
    DisplayFileSend(file, rest, shown);
    LocalWrite(shown);
    if (std::ferror(stdin)) {
        std::perror("morvan-render: standard input");
        return 1;
    }
    PrintHexRows(0);
    PrintHexRows(1);
    std::printf("cursor %d %d attr %02X\n", Local.CursorRow, Local.CursorCol,
                static_cast<unsigned>(Local.Attribute & 0xFF));
    return 0;
}
