// The masked field: fixed characters shown and stepped over, entry
// positions filled one key at a time.
#include "door/extras/field_keys.h"
#include "door/extras/fields.h"

#include "door/door.h"

#include <string>

namespace morvan {

namespace {

bool EntryAt(std::string_view mask, int p) {
    return p > static_cast<int>(mask.size()) || mask[static_cast<size_t>(p - 1)] == '9' ||
           mask[static_cast<size_t>(p - 1)] == 'x';
}

// What the entry position takes: a digit at "9"; at "x" anything printable
// but the blank, which would leave the position looking empty.
bool Accepts(char slot, std::string_view key) {
    if (key.size() != 1) return false;
    auto code = static_cast<unsigned char>(key[0]);
    if (slot == '9') return code >= '0' && code <= '9';
    if (slot == 'x') return (code > ' ' && code < 127) || (code >= 128 && code < 255);
    return false;
}

struct MaskField {
    std::string_view mask;
    std::string& result;
    int p = 1;  // the position the cursor stands on, from 1

    int Length() const { return static_cast<int>(mask.size()); }
    char Slot() const { return p <= Length() ? mask[static_cast<size_t>(p - 1)] : '\0'; }

    void Draw() {
        result.clear();
        for (int i = 1; i <= Length(); ++i) {
            char shown = EntryAt(mask, i) ? ' ' : mask[static_cast<size_t>(i - 1)];
            result.push_back(shown);
            DoorPrint(std::string_view(&shown, 1));
        }
        // An empty mask has nothing to go back over; a move of 0 would be one.
        if (Length() > 0) CursorLeft(static_cast<int16_t>(Length()));
    }

    bool Complete() const {
        for (int i = 1; i <= Length(); ++i)
            if (EntryAt(mask, i) && result[static_cast<size_t>(i - 1)] == ' ') return false;
        return true;
    }

    // Back over the fixed characters to the entry before, and rub it out.
    void RubOut() {
        while (p > 1) {
            --p;
            if (EntryAt(mask, p)) {
                DoorBackspace(1);
                result[static_cast<size_t>(p - 1)] = ' ';
                return;
            }
            CursorLeft(1);
        }
    }

    void StepLeft() {
        do {
            if (p <= 1) return;
            --p;
            CursorLeft(1);
        } while (p > 1 && !EntryAt(mask, p));
    }

    void Type(const std::string& key) {
        if (!Accepts(Slot(), key)) return;
        DoorPrint(key);
        result[static_cast<size_t>(p - 1)] = key[0];
        ++p;
    }

    // Gives true when the field is finished.
    bool Take(const std::string& key) {
        if (key.size() == 1 && key[0] == BackspaceChar) {
            RubOut();
        } else if (key == KeyRight) {
            if (p < Length()) {
                ++p;
                CursorRight(1);
            }
        } else if (key == KeyLeft) {
            StepLeft();
        } else if (key.size() == 1 && key[0] == EnterChar) {
            return Complete();
        } else if (key == KeyHome) {
            if (p > 1) CursorLeft(static_cast<int16_t>(p - 1));
            p = 1;
        } else if (key == KeyEnd) {
            if (Length() - p > 0) {
                CursorRight(static_cast<int16_t>(Length() - p));
                p = Length();
            }
        } else {
            Type(key);
        }
        return false;
    }
};

}  // namespace

// The mask is copied first: a door may fill a template in place, passing
// one text as both the mask and the result.
void DoorMaskedInput(std::string_view maskText, std::string& result) {
    const std::string mask(maskText);
    MaskField field{mask, result, 1};
    field.Draw();
    for (;;) {
        if (!EntryAt(mask, field.p)) {
            DoorPrint(std::string_view(&mask[static_cast<size_t>(field.p - 1)], 1));
            ++field.p;
            continue;
        }
        if (field.Take(NextCursorKey())) return;
    }
}

int16_t MaskEditable(std::string_view mask, int16_t p) {
    if (p < 1) return 0;
    return EntryAt(mask, p) ? 1 : 0;
}

}  // namespace morvan
