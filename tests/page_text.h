// The text page (or a copy of it) read back as text: one renderer for a
// row, in each form the suites compare, so every suite sees a cell alike.
#pragma once

#include "platform/video.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace morvan {

namespace test {

enum class RowForm {
    Whole,       // every column's character, trailing blanks kept
    Trimmed,     // the same without its trailing blanks
    Attributes,  // every column's attribute byte
    // "NN|text|attributes": the text trimmed, with bytes outside ASCII and
    // the backslash as \HH; the attributes as runs "1F*3 07*77", or one
    // value when the whole row has it.
    Coded,
};

namespace page_text {

inline uint8_t Cell(const uint8_t* page, int row, int col, int byte) {
    return page[(row - 1) * TextRowBytes + (col - 1) * 2 + byte];
}

inline std::string Escaped(const std::string& text) {
    std::string out;
    char hex[8];
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            std::snprintf(hex, sizeof hex, "\\%02X", c);
            out += hex;
        }
    }
    return out;
}

inline std::string AttributeRuns(const uint8_t* page, int row) {
    std::string runs;
    char hex[8];
    for (int col = 1; col <= TextCols;) {
        const uint8_t attr = Cell(page, row, col, 1);
        int end = col;
        while (end < TextCols && Cell(page, row, end + 1, 1) == attr) ++end;
        if (!runs.empty()) runs += ' ';
        std::snprintf(hex, sizeof hex, "%02X", attr);
        runs += hex;
        if (col != 1 || end != TextCols) runs += "*" + std::to_string(end - col + 1);
        col = end + 1;
    }
    return runs;
}

}  // namespace page_text

// Row is 1-based.
inline std::string PageRow(int row, RowForm form = RowForm::Whole, const uint8_t* page = TextPage) {
    std::string text;
    const int byte = form == RowForm::Attributes ? 1 : 0;
    for (int col = 1; col <= TextCols; ++col)
        text.push_back(static_cast<char>(page_text::Cell(page, row, col, byte)));
    if (form == RowForm::Whole || form == RowForm::Attributes) return text;
    text.erase(text.find_last_not_of(' ') + 1);
    if (form == RowForm::Trimmed) return text;
    char number[8];
    std::snprintf(number, sizeof number, "%2d|", row);
    return number + page_text::Escaped(text) + "|" + page_text::AttributeRuns(page, row);
}

}  // namespace test

}  // namespace morvan
