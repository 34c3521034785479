// The line field, the choice bar, and the small text and cursor helpers
// the fields share.
#include "door/extras/field_keys.h"
#include "door/extras/fields.h"

#include "door/door.h"
#include "door/extras/locate.h"
#include "door/mode.h"
#include "door/terminal/local.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace morvan {

namespace {

// Items past the tenth are still cut apart by SplitText, but they are neither drawn nor reachable
// with the highlight.
constexpr size_t BarMostItems = 10;
constexpr DoorColour BarItemColour{7, 1};
constexpr DoorColour BarGapColour{7, 0};
constexpr DoorColour BarChosenColour{15, 1};
constexpr DoorColour BarBracketColour{14, 1};

// Where each bar item's two leading blanks begin.
std::vector<int> BarColumns(int start, const DoorTextTable& items, int n) {
    // One entry more than there are items, so an item's number indexes both this and the text
    // table; entry 0 goes unused.
    std::vector<int> columns(static_cast<size_t>(n) + 1, start);
    // A cell is the text, two blanks on each side and one gap, hence the 5. From column 1, "Yes"
    // begins at 1 and the item after it at 1 + 3 + 5 = 9.
    for (int i = 2; i <= n; ++i)
        columns[static_cast<size_t>(i)] =
            columns[static_cast<size_t>(i - 1)] + static_cast<int>(items[static_cast<size_t>(i - 1)].size()) + 5;
    return columns;
}

// The blanks and the gap printed here must add up to the 5 that BarColumns counts, or the
// highlight lands beside its item.
void DrawBar(const DoorTextTable& items, int n) {
    for (int i = 1; i <= n; ++i) {
        UseColour(BarItemColour);
        DoorPrint("  " + items[static_cast<size_t>(i)] + "  ");
        UseColour(BarGapColour);
        DoorPrint(" ");
    }
}

// Repaints the text and the inner blank on each side, so brackets and blanks replace each other
// without shifting anything. With column 9, "No" fills columns 10 to 13. The row is the cursor's
// own, so the whole bar has to stay on one row.
void BarItem(const std::string& item, int column, bool highlighted) {
    DoorLocate(Local.CursorRow, static_cast<int16_t>(column + 1));
    if (!highlighted) {
        UseColour(BarItemColour);
        DoorPrint(" " + item + " ");
        return;
    }
    UseColour(BarBracketColour);
    DoorPrint("[");
    UseColour(BarChosenColour);
    DoorPrint(item);
    UseColour(BarBracketColour);
    DoorPrint("]");
}

// The bar's next choice after a key; 0 when the key is Enter.
int BarStep(const std::string& key, int c, int n) {
    // Moves wrap at both ends: with three items, a step right from 3 gives 1 and a step left from
    // 1 gives 3.
    if (key == KeyRight || key == KeyDown || key == "6" || key == " ") return c == n ? 1 : c + 1;
    if (key == KeyLeft || key == KeyUp || key == "4") return c == 1 ? n : c - 1;
    if (key == KeyHome || key == "7") return 1;
    if (key == KeyEnd || key == "1") return n;
    // Items count from 1, so 0 is free to mean Enter. An unknown key gives c back, and the caller
    // then redraws nothing.
    if (key.size() == 1 && key[0] == EnterChar) return 0;
    return c;
}

}  // namespace

void DoorLineInput(std::string_view prompt, std::string& result, int16_t foreground,
                   int16_t background, int16_t& maximum) {
    DoorColour before = CurrentColour();
    DoorPrint(prompt);
    result.clear();
    bool capitals = maximum < 0;
    if (capitals)
        maximum = maximum == std::numeric_limits<int16_t>::min() ? std::numeric_limits<int16_t>::max()
                                                                 : static_cast<int16_t>(-maximum);
    DoorColor(foreground, background);
    std::string bar(static_cast<size_t>(maximum), ' ');
    // A move of 0 would be a move of one: an empty bar needs none.
    if (maximum > 0) bar += AnsiMove(maximum, 'D');
    DoorPrint(bar);
    for (;;) {
        std::string key = EditKey();
        if (key.empty()) continue;
        char c = capitals ? UpperCase(key[0]) : key[0];
        switch (c) {
            case '\0': break;
            case EnterChar:
                UseColour(before);
                DoorNewLine(1);
                return;
            case KeyEscape[0]:
                DoorBackspace(static_cast<int16_t>(result.size()));
                result.clear();
                break;
            case BackspaceChar:
                if (result.empty()) break;
                result.pop_back();
                DoorBackspace(1);
                break;
            default:
                if (result.size() >= static_cast<size_t>(maximum)) break;
                DoorPrint(std::string_view(&c, 1));
                result.push_back(c);
                break;
        }
    }
}

// The colour in force before the bar comes back once the choice is made.
void DoorBarChoice(std::string_view items, int16_t first, int16_t& choice) {
    DoorColour before = CurrentColour();
    // Taken before DrawBar moves the cursor, since each later repaint is placed from it.
    int start = Local.CursorCol;
    DoorTextTable parts;
    int16_t count = 0;
    SplitText(items, parts, count, ";");
    int n = std::min<int>(count, BarMostItems);
    if (n == 0) {
        choice = 0;
        return;
    }
    std::vector<int> columns = BarColumns(start, parts, n);
    DrawBar(parts, n);
    UseColour(BarChosenColour);
    // With three items, a first of 0 starts on 1 and a first of 9 starts on 3.
    int c = first < 1 ? 1 : (first > n ? n : first);
    // 0 means nothing is highlighted yet, so the first pass draws the chosen item without
    // restoring another.
    int h = 0;
    for (;;) {
        if (c != h) {
            if (h != 0) BarItem(parts[static_cast<size_t>(h)], columns[static_cast<size_t>(h)], false);
            BarItem(parts[static_cast<size_t>(c)], columns[static_cast<size_t>(c)], true);
            h = c;
        }
        int next = BarStep(NextCursorKey(), c, n);
        if (next == 0) break;
        c = next;
    }
    choice = static_cast<int16_t>(c);
    UseColour(before);
}

// Cut into a table of its own first: the text may be one of the parts.
void SplitText(std::string_view text, DoorTextTable& parts, int16_t& count,
               std::string_view separator) {
    // Starts with the unused entry 0, so the first part lands at index 1.
    DoorTextTable cut(1);
    size_t start = 0;
    // An empty separator would be found at start again and again, and the loop would never end.
    if (!separator.empty()) {
        for (size_t at = text.find(separator); at != std::string_view::npos;
             at = text.find(separator, start)) {
            cut.emplace_back(text.substr(start, at - start));
            start = at + separator.size();
        }
    }
    // The rest after the last separator counts even when empty: "a;b;" gives three parts, the
    // third empty.
    if (!text.empty()) cut.emplace_back(text.substr(start));
    parts = std::move(cut);
    count = static_cast<int16_t>(parts.size() - 1);
}

void CursorLeft(int16_t count) { DoorPrint(AnsiMove(count, 'D')); }
void CursorRight(int16_t count) { DoorPrint(AnsiMove(count, 'C')); }

}  // namespace morvan
