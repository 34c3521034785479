// The sysop's chat: both typists on one 80-column line with its word wrap,
// every echo through DoorPrint so that both screens show both sides.
#include "door/door.h"
#include "door/terminal/local.h"

#include "platform/ascii.h"
#include "platform/machine.h"
#include "platform/serial.h"

#include <string>

namespace morvan {

namespace {

constexpr size_t ChatWidth = 80;

enum class Typist { None, Sysop, Caller };

struct Chat {
    std::string line;  // typed on the current screen line since its start
    Typist last = Typist::None;
    bool over = false;
};

// The typist's prefix, when the other side (or nobody yet) typed last.
void SwitchTypist(Chat& chat, Typist typist) {
    if (chat.last == typist) return;
    DoorPrint(Texts[typist == Typist::Sysop ? TextSysopTypes : TextCallerTypes]);
    chat.last = typist;
}

// The 80th character: the unfinished word moves to a new line, rubbed out
// where it stood; without a space the line is simply full.
void WrapLine(Chat& chat) {
    size_t space = chat.line.rfind(' ');
    if (space == std::string::npos) {
        DoorPrint(chat.line.substr(chat.line.size() - 1));
        chat.line.clear();
        return;
    }
    int16_t p = static_cast<int16_t>(space + 1);  // counted from 1
    DoorBackspace(static_cast<int16_t>(79 - p));
    DoorNewLine(1);
    chat.line.erase(0, space + 1);
    DoorPrint(chat.line);
}

void ChatByte(Chat& chat, char byte) {
    switch (byte) {
    case Cr:
        chat.line.clear();
        DoorNewLine(1);
        return;
    case Bs:
        if (chat.line.empty()) return;
        chat.line.pop_back();
        DoorBackspace(1);
        return;
    case Esc:
        // The sysop's key made the sysop the last typist before this.
        if (chat.last == Typist::Sysop) chat.over = true;
        return;
    default:
        chat.line.push_back(byte);
        if (chat.line.size() < ChatWidth)
            DoorPrint(std::string_view(&byte, 1));
        else
            WrapLine(chat);
        return;
    }
}

// One turn: the hot-keys and the carrier, then the sysop's key or, failing
// that, one of the caller's bytes. While the sysop types or holds Alt the
// caller's bytes wait in the line's buffer.
void ChatCycle(Chat& chat) {
    SysopKeys();
    // Only the sysop's ESC ends a chat: a sysop who left (a watcher gone, a
    // terminal closed) leaves it as that ESC would, or the caller is stuck.
    if (ConsolePresent() == 0) {
        chat.over = true;
        return;
    }
    std::string key;
    Typist typist = Typist::Sysop;
    if (AltKeyUp() != 0) key = KeyText(KeyRead());
    if (key.empty() && ComReady() != 0) {
        char byte = static_cast<char>(ComRead() & 0xFF);
        // Most terminals send DEL for their Backspace key, as the sysop's
        // keyboard already reads it: it rubs out here too.
        key = std::string(1, byte == Del ? static_cast<char>(Bs) : byte);
        typist = Typist::Caller;
    }
    if (key.empty()) return;
    SwitchTypist(chat, typist);
    if (key.size() == 1) ChatByte(chat, key[0]);
}

}  // namespace

void SysopChat() {
    Settings[SettingChatActive] = 1;
    DoorPrintLine(DoorLeadingClear(Texts[TextChatOpen]));
    LocalWrite(Texts[TextChatHint]);
    DoorPrintLine(Texts[TextChatGreeting]);
    DoorFlushInput();
    Chat chat;
    while (!chat.over) ChatCycle(chat);
    DoorPrintLine(Texts[TextChatClose]);
    IdleRestart();
    Settings[SettingSysopReturned] = 1;
    Settings[SettingChatActive] = 0;
}

}  // namespace morvan
