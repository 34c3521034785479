// The multi-line text entry with its word wrap.
#include "door/extras/field_keys.h"
#include "door/extras/fields.h"

#include "door/door.h"
#include "door/extras/locate.h"
#include "door/terminal/local.h"

#include <string>

namespace morvan {

namespace {

struct TextEntry {
    DoorTextTable& lines;
    int count;
    int16_t column;
    size_t width;
    int i = 0;          // lines finished so far
    std::string typed;  // the line being typed

    void FinishLine() {
        ++i;
        lines[static_cast<size_t>(i)] = typed;
        typed.clear();
    }

    void NextRow() { DoorLocate(static_cast<int16_t>(Local.CursorRow + 1), column); }

    // The typed line has just grown one past the width, the key last and
    // not yet shown. The words that fit stay on this row; the word being
    // typed is rubbed out here and carried to the next row. A blank typed
    // at the edge only ends the row. A line without a blank keeps what
    // fits, and the key alone starts the next row.
    void Wrap() {
        size_t blank = typed.find_last_of(' ');
        std::string carried;
        if (blank == std::string::npos) {
            carried = typed.substr(width);
            typed.resize(width);
        } else {
            carried = typed.substr(blank + 1);
            if (carried.size() > 1) DoorBackspace(static_cast<int16_t>(carried.size() - 1));
            size_t kept = typed.find_last_not_of(' ', blank);
            typed.resize(kept == std::string::npos ? 0 : kept + 1);
        }
        FinishLine();
        NextRow();
        typed = carried;
        if (!carried.empty()) DoorPrint(carried);
    }

    void Type(const std::string& key) {
        typed += key;
        if (typed.size() > width && i < count - 1)
            Wrap();
        else
            DoorPrint(key);
        if (typed.size() >= width && i == count - 1) FinishLine();
    }
};

}  // namespace

void DoorTextEntry(DoorTextTable& lines, int16_t count, int16_t column, int16_t width,
                   int16_t escFlag) {
    lines.assign(static_cast<size_t>(count > 0 ? count : 0) + 1, std::string{});
    TextEntry entry{lines, count, column, static_cast<size_t>(width > 1 ? width : 1), 0, {}};
    DoorLocate(Local.CursorRow, column);
    while (entry.i < entry.count) {
        std::string key = EditKey();
        if (key.size() != 1) continue;
        switch (key[0]) {
            case EnterChar:
                entry.FinishLine();
                entry.NextRow();
                break;
            case BackspaceChar:
                if (entry.typed.empty()) break;
                entry.typed.pop_back();
                DoorPrint("\b");
                break;
            case KeyEscape[0]:
                if (escFlag != 0) break;
                entry.FinishLine();
                return;
            default: entry.Type(key); break;
        }
    }
}

}  // namespace morvan
