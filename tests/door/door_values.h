// This program's door texts and settings, and a fixture that starts the
// door on the test machine with them.
#pragma once

#include "door/door.h"
#include "door/terminal/local.h"
#include "tests/door_fixture.h"
#include "tests/machine/test_machine.h"
#include "tests/page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvan {

namespace doortest {

inline const std::string CrLf = "\r\n";

// The title row with the AVATAR label and no multitasker.
inline std::string Title() {
    std::string title = " MORVAN v1.00" + std::string(52, ' ') + "  (AVT)" + " " + " (DOS)" + " ";
    return title;
}

inline DoorTexts ProgramTexts() {
    DoorTexts t;
    t[TextChatOpen] = "\f" + CrLf + CrLf + "Sysop Chat Mode Entered...";
    t[TextChatHint] = "\xfe ESC to End Chat Mode" + CrLf;
    t[TextChatGreeting] = CrLf + "Hello John Smith, this is the Sysop." + CrLf;
    t[TextChatClose] = CrLf + CrLf + "Sysop Chat Mode Ended." + CrLf;
    t[TextInactivityWarning] = CrLf + CrLf + "**** Warning - User inactivity timeout in 30 seconds.";
    t[TextInactivityHangUp] = CrLf + "**** User inactivity timeout, Hanging Up...";
    t[TextErrorPrefix] = "ERROR: ";
    t[TextStopOrPause] = "\fPress S to Stop or P to Pause" + CrLf;
    t[TextPauseOnly] = "\fPress P to Pause" + CrLf;
    t[TextPauseKey] = "P";
    t[TextStopKey] = "S";
    t[TextHangingUp] = " Hanging Up...";
    t[TextNoCarrier] = "No Carrier, Communication Lost.";
    t[TextFileNotFound] = CrLf + CrLf + "Data file not found." + CrLf;
    t[TextReturning] = "  Returning to BBS...";
    t[TextExceeded] = "Exceeded  ";
    t[TextTimeExceeded] = CrLf + CrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + CrLf + CrLf;
    t[TextMore] = "More Y/N ? ";
    t[TextMoreYes] = "Y";
    t[TextMoreNo] = "N";
    t[TextMoreRubOut] = std::string(12, '\b');
    t[TextTitle] = Title();
    t[TextPaused] = " Paused   ";
    t[TextShellNotice] = CrLf + "The Sysop has shelled to DOS...";
    t[TextShellBanner] = "Sysop DOS Shell Function:" + CrLf + CrLf + "Type EXIT to return to door";
    t[TextShellReturn] = CrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
    t[TextLowTime] = CrLf + "**** Warning: Less than 2 minutes remaining this call." + CrLf;
    t[TextCallerName] = "John Smith";
    t[TextCallerLocation] = "Nowhere";
    t[TextBaud] = "9600 BAUD,N,8,1";
    t[TextPort] = "0";
    t[TextGraphicsMode] = "2";
    t[TextMinutesLeft] = "180";
    t[TextLocalMode] = "Local Mode";
    t[TextMinutesUnit] = " min. ";
    return t;
}

inline DoorSettings ProgramSettings() {
    return {0, 55, 15, 120, 18, 72, 23, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42, 1, 1};
}

// A door about to start: texts and settings to adjust, then Start().
class DoorTest : public ::testing::Test {
protected:
    DoorTexts texts = ProgramTexts();
    DoorSettings settings = ProgramSettings();
    int16_t lineMode = 0;
    int16_t irqWord = 0;

    // Also what a test runs again for each of its cases.
    void SetUp() override {
        ResetDoorAndMachine();
        texts = ProgramTexts();
        settings = ProgramSettings();
        lineMode = 0;
        irqWord = 0;
    }

    // Port "0" is local mode; graphics "0" plain, "1" ANSI, "2" AVATAR.
    void Use(const std::string& port, const std::string& graphics) {
        texts[TextPort] = port;
        texts[TextGraphicsMode] = graphics;
    }

    // Starts the door and forgets what start-up sent, so a test sees only
    // its own bytes.
    void Start() {
        DoorInit(texts, settings, lineMode, 2, irqWord);
        test::M.lineOut.clear();
    }

    // The page's cells from (row, col) for n columns.
    static std::string Cells(int row, int col, int n) {
        return test::PageRow(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
    }

    static bool RowInColour(int row, uint8_t attribute) {
        for (int col = 1; col <= 80; ++col)
            if (test::AttrAt(row, col) != attribute) return false;
        return true;
    }

    // Row 25 as the door's first tick wait began: DoorExit covers it later.
    static inline std::string bottomAtWait;
    static void WatchWaits() {
        bottomAtWait.clear();
        test::M.onTickWait = [] {
            if (bottomAtWait.empty()) bottomAtWait = test::PageRow(25);
        };
    }

    // A notice as the status line centres it on row 25.
    static std::string Centred(const std::string& text) {
        std::string row(80, ' ');
        row.replace((80 - text.size()) / 2 - 1, text.size(), text);
        return row;
    }

    // A mark no monitor pass leaves alone: the time field covers it.
    static void MarkTimeField() { ScreenWrite("#########", 25, 72, 27); }
    static bool TimeFieldMarked() { return Cells(25, 72, 9) == "#########"; }
};

}  // namespace doortest

}  // namespace morvan
