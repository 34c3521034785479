// Door output: the one road to the caller and the local screen, colours,
// clearing and centring in the caller's plain, ANSI or AVATAR form.
#include "door/door.h"
#include "door/mode.h"
#include "door/terminal/local.h"

#include "platform/ascii.h"
#include "platform/avatar.h"
#include "platform/serial.h"

#include <string>

namespace morvan {

namespace {

void AvatarColor(int16_t foreground, int16_t background) {
    int wanted = background * 16 + foreground;
    if (wanted == Local.Attribute) return;
    const char command[] = {CtrlV, AvatarAttribute, static_cast<char>(wanted & 0xFF)};
    DoorPrint(std::string_view(command, sizeof command));
}

// Brightness can only be switched off by a full reset, which also makes the
// background black; the background step therefore reads the attribute again.
void AnsiColor(int16_t foreground, int16_t background) {
    int current = Local.Attribute & 0x0F;
    if (current != foreground) {
        bool wantBright = foreground >= 8 && foreground <= 15;
        bool wantDark = foreground >= 0 && foreground <= 7;
        if (current <= 7 && wantBright)
            DoorPrint(BrightOn);
        else if (current >= 8 && wantDark)
            DoorPrint(ColourReset);
        DoorPrint(AnsiForeground[foreground & 7]);
    }
    if ((Local.Attribute & 0xFF) / 16 != background)
        DoorPrint(AnsiBackground[background & 7]);
}

}  // namespace

void DoorPrint(std::string_view text) {
    ComSend(text);
    LocalWrite(text);
    DoorMonitor(0);
}

void DoorPrintLine(std::string_view text) {
    std::string line(text);
    line += LineEnd;
    DoorPrint(line);
}

void DoorNewLine(int16_t count) {
    for (int16_t i = 0; i < count; ++i) DoorPrint(LineEnd);
}

void DoorBackspace(int16_t count) {
    for (int16_t i = 0; i < count; ++i) DoorPrint(RubOut);
}

// An ANSI caller's terminal clears nothing at a form feed.
std::string DoorLeadingClear(std::string_view text) {
    if (OutputMode() != Graphics::Ansi || !text.starts_with(ClearPlain)) return std::string(text);
    return std::string(ClearAnsi) + std::string(text.substr(ClearPlain.size()));
}

void DoorCls() {
    DoorPrint(OutputMode() == Graphics::Ansi ? ClearAnsi : ClearPlain);
    DoorMonitor(0);
    DoorMonitor(1);
}

void DoorColor(int16_t foreground, int16_t background) {
    switch (OutputMode()) {
        case Graphics::Plain: break;
        case Graphics::Ansi: AnsiColor(foreground, background); break;
        case Graphics::Avatar: AvatarColor(foreground, background); break;
    }
}

void DoorResetColor() {
    if (OutputMode() != Graphics::Plain) DoorPrint(ColourReset);
}

// A text of 79 characters or more leaves no room for a move in any form:
// it starts on a fresh line at column 1, as the plain form has it.
std::string DoorCenter(std::string_view text) {
    long pad = (CallerWidth - static_cast<long>(text.size())) / 2;
    std::string out;
    if (pad < 1) {
        out = "\r";
    } else {
        switch (OutputMode()) {
            case Graphics::Plain:
                out = "\r" + std::string(static_cast<size_t>(pad), ' ');
                break;
            case Graphics::Ansi: out = AnsiMove(static_cast<int32_t>(pad - 1), 'C'); break;
            case Graphics::Avatar:
                out = {CtrlV, AvatarGoto, static_cast<char>(Local.CursorRow & 0xFF),
                       static_cast<char>(pad)};
                break;
        }
    }
    out += text;
    return out;
}

}  // namespace morvan
