// Boxes and the light-bar menu.
#include "door/extras/boxes.h"

#include "door/door.h"
#include "door/extras/field_keys.h"
#include "door/extras/locate.h"
#include "door/mode.h"

#include <algorithm>
#include <array>
#include <string>

namespace morvan {

namespace {

// Draws framed boxes from PC line-drawing characters and runs a menu inside one. The menu measures
// its items, has DoorBox draw the frame, fills the inside, then loops on keys until an item's
// first character or Enter settles the choice. Drawing relies on the cursor position and the
// colour left by the step before, so the order of the calls matters. Both public routines put the
// colour they found back before they finish.
constexpr char FullBlock = '\xdb';
constexpr DoorColour ShadowColour{8, 0};

// Corners, lines and sides of a frame, in the order the table gives them.
struct BoxStyle {
    // The table below fills these by position, so a changed order here would swap corners and
    // lines.
    char topLeft, horizontal, topRight, bottomRight, bottomLeft, vertical;
};

constexpr std::array<BoxStyle, 4> BoxStyles{{
    {'\xda', '\xc4', '\xbf', '\xd9', '\xc0', '\xb3'},  // single line
    {'\xd5', '\xcd', '\xb8', '\xbe', '\xd4', '\xb3'},  // double horizontal
    {'\xd6', '\xc4', '\xb7', '\xbd', '\xd3', '\xba'},  // double vertical
    {'\xc9', '\xcd', '\xbb', '\xbc', '\xc8', '\xba'},  // double line
}};

const BoxStyle& StyleFor(int16_t style) {
    // Styles count from 1: 2 to 4 pick entries 1 to 3, and any other number, 0 and negatives
    // included, gets the single line.
    return BoxStyles[style >= 2 && style <= 4 ? static_cast<size_t>(style - 1) : 0];
}

// A negative count gives an empty string; cast to size_t unclamped, it would ask for an enormous
// one.
std::string Run(int count, char c) { return std::string(static_cast<size_t>(std::max(count, 0)), c); }

// The right strip is two columns wide and starts a row below the top. The bottom strip starts two
// columns in: for left 10 and right 20 it covers columns 12 to 22, ending flush with the right
// strip.
void Shadow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    UseColour(ShadowColour);
    for (int row = top + 1; row <= bottom; ++row) {
        DoorLocate(static_cast<int16_t>(row), static_cast<int16_t>(right + 1));
        DoorPrint(Run(2, FullBlock));
    }
    DoorLocate(static_cast<int16_t>(bottom + 1), static_cast<int16_t>(left + 2));
    DoorPrintLine(Run(right - left + 1, FullBlock));
    DoorPrint(ColourReset);
}

}  // namespace

// Each edge ends with a line end, so the inner rows start in column 1 and
// move right to the left edge.
void DoorBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
             int16_t shadow) {
    if (State.GraphicsLevel < 1) return;
    DoorLocate(top, left);
    DoorColour before = CurrentColour();
    const BoxStyle& s = StyleFor(style);
    int inner = right - left - 1;
    DoorPrintLine(s.topLeft + Run(inner, s.horizontal) + s.topRight);
    // From column 1, moving left - 1 columns lands on the left edge; a box at column 1 needs no
    // move.
    std::string indent = left > 1 ? AnsiMove(left - 1, 'C') : "";
    for (int row = top + 1; row < bottom; ++row)
        DoorPrintLine(indent + s.vertical + Run(inner, ' ') + s.vertical);
    DoorLocate(bottom, left);
    DoorPrintLine(s.bottomLeft + Run(inner, s.horizontal) + s.bottomRight);
    if (shadow != 0) Shadow(left, top, right, bottom);
    // The shadow changes the colour, so the restore comes after it.
    UseColour(before);
}

namespace {

// The menu's geometry: c is the column before the items' first character.
struct LightBar {
    const DoorTextTable& items;
    int count;
    int top;
    int widest;
    int c;
    int marked = 0;  // the item the markers stand beside; 0 the blank row above

    // Item 0 is the blank row under the top edge and count + 1 the one above the bottom edge. With
    // top 5 and three items, the items stand on rows 7 to 9.
    int16_t Row(int item) const { return static_cast<int16_t>(top + item + 1); }
    int16_t LeftMark() const { return static_cast<int16_t>(c - 1); }
    int16_t RightMark() const { return static_cast<int16_t>(c + widest + 2); }
    int16_t InnerLeft() const { return static_cast<int16_t>(c - 2); }

    void Blank(int16_t row) const {
        DoorLocate(row, InnerLeft());
        DoorPrint(Run(widest + 6, ' '));
    }

    void Item(int i, int16_t normal, int16_t hot, int16_t background) const {
        const std::string& item = items[static_cast<size_t>(i)];
        DoorLocate(Row(i), InnerLeft());
        DoorPrint("   ");
        DoorColor(hot, background);
        DoorPrint(item.substr(0, 1));
        DoorColor(normal, background);
        // Pads every item to widest + 6 cells in all, the box's inner width. The normal colour
        // stays in force for whatever is printed next, the markers included.
        DoorPrint(item.substr(std::min<size_t>(1, item.size())) +
                  Run(widest - static_cast<int>(item.size()) + 3, ' '));
    }

    // Only the four marker cells change; the cursor is left on the "<".
    void Mark(int h) {
        // A key that leaves the highlight in place sends nothing to the caller.
        if (marked == h) return;
        DoorLocate(Row(marked), LeftMark());
        DoorPrint(" ");
        DoorLocate(Row(marked), RightMark());
        DoorPrint(" ");
        DoorLocate(Row(h), LeftMark());
        DoorPrint(">");
        DoorLocate(Row(h), RightMark());
        DoorPrint("<\x1b[D");
        marked = h;
    }

    // The highlight after a selection key; other keys leave it.
    int Move(const std::string& key, int h) const {
        const std::string upper = UpperText(key);
        if (upper == KeyUp || upper == "8") --h;
        else if (upper == KeyDown || upper == "2") ++h;
        else if (upper == KeyHome || upper == "7") h = 1;
        else if (upper == KeyEnd || upper == "1") h = count;
        // The bar wraps: up from the first item goes to the last, down from the last to the first.
        if (h < 1) return count;
        if (h > count) return 1;
        return h;
    }

    // The item whose first character is exactly the key; 0 for none.
    int HotItem(const std::string& key) const {
        // Case counts, and the lowest-numbered item wins when two share a first character. A
        // two-byte extended key matches none.
        for (int i = 1; i <= count; ++i) {
            const std::string& item = items[static_cast<size_t>(i)];
            if (!item.empty() && item.compare(0, 1, key) == 0) return i;
        }
        return 0;
    }
};

}  // namespace

void LightBarMenu(std::string_view title, const DoorTextTable& items, int16_t count,
                  int16_t& chosen, int16_t normal, int16_t hot, int16_t background, int16_t top,
                  int16_t style, int16_t shadow) {
    // Entry 0 of the table is not an item, so a table of size 5 holds at most 4, whatever count
    // says.
    int n = std::min<int>(count, static_cast<int>(items.size()) - 1);
    if (n < 1) {
        chosen = 0;
        return;
    }
    DoorColour before = CurrentColour();
    int widest = 0;
    for (int i = 1; i <= n; ++i) widest = std::max(widest, static_cast<int>(items[static_cast<size_t>(i)].size()));
    LightBar bar{items, n, top, widest, (CallerWidth - widest) / 2};
    DoorColor(normal, background);
    // With c at 35 and widest at 10, the frame stands on columns 32 and 49, leaving 16 cells
    // inside.
    DoorBox(static_cast<int16_t>(bar.c - 3), top, static_cast<int16_t>(bar.c + widest + 4),
            static_cast<int16_t>(top + n + 3), style, shadow);
    // The title overwrites part of the top edge, so it must follow the box.
    DoorLocate(top, bar.LeftMark());
    DoorPrint(title);
    bar.Blank(bar.Row(0));
    for (int i = 1; i <= n; ++i) bar.Item(i, normal, hot, background);
    bar.Blank(bar.Row(n + 1));
    int h = 1;
    bar.Mark(h);
    for (;;) {
        std::string key = NextCursorKey();
        h = bar.Move(key, h);
        bar.Mark(h);
        // Checked after the move, so a digit that is also an item's first character picks that
        // item.
        if (int picked = bar.HotItem(key); picked != 0) {
            h = picked;
            break;
        }
        if (key.size() == 1 && key[0] == EnterChar) break;
    }
    chosen = static_cast<int16_t>(h);
    UseColour(before);
}

}  // namespace morvan
