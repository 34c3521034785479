// The whole program on the test machine: drop files, a run, and looks at
// the screen in the middle of it.
#pragma once

#include "menu/menu.h"
#include "platform/video.h"
#include "tests/door_fixture.h"
#include "tests/machine/test_machine.h"
#include "tests/page_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace morvan {

namespace program {

inline std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

inline std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Each line ends in CR LF, as a DOS BBS writes its drop files.
inline std::string DosLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text += Cat({line, "\r\n"});
    return text;
}

inline constexpr std::string_view DoorSysPath = "C:\\BBS\\DOOR.SYS";
inline constexpr std::string_view DorinfoPath = "C:\\BBS\\DORINFO1.DEF";

// A caller on COM1 at 2400; graphics GR is ANSI, NG plain.
inline std::string DoorSys(std::string_view graphics, int minutes = 60) {
    const std::string left = std::to_string(minutes);
    return DosLines({"COM1:", "2400", "8", "1", "Y", "Y", "Y", "Y", "Y", "JANE DOE",
                     "Lake Nowhere", "555-1234", "555-4321", "X", "30", "12", "01-01-93",
                     std::to_string(minutes * 60), left, graphics});
}

// The same caller with an AVATAR terminal.
inline std::string Dorinfo() {
    return DosLines({"MORVAN BBS", "SYSOP", "ONE", "COM1", "2400 BAUD,N,8,1", "0", "JANE",
                     "DOE", "Lake Nowhere", "2", "30", "60"});
}

// A copy of the text page taken while the door runs.
using Shot = std::array<uint8_t, TextPageBytes>;
inline Shot Taken;
inline void TakeShot() { std::memcpy(Taken.data(), TextPage, TextPageBytes); }

// A shot's rows read as the page's are: PageRow(row, form, shot.data()).
using test::PageRow;
using test::RowForm;

inline uint8_t ShotAttr(const Shot& shot, int row, int col) {
    return test::AttrAt(row, col, shot.data());
}

inline std::string Padded(std::string_view text) {
    std::string row(text);
    row.resize(TextCols, ' ');
    return row;
}

inline size_t Count(std::string_view haystack, std::string_view needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != haystack.npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// Row 25 as the door leaves it.
inline const std::string Returning = Padded(Cat({Blanks(28), "  Returning to BBS..."}));

inline constexpr std::string_view Prompt =
    " Choose 2, 3, 4, or Just Press Enter to Return to System? ";

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDoorAndMachine();
        Taken = {};
    }

    void DropFile(std::string_view path, std::string bytes) {
        test::M.commandTail = Cat({" ", path});
        test::M.files[std::string(path)] = std::move(bytes);
    }

    static int Run() { return test::Run(MorvanMain); }
};

}  // namespace program

}  // namespace morvan
