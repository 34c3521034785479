// The door texts and settings this program hands to the library, and the
// status-line title with its terminal-mode and multitasker labels.
#include "startup/startup.h"

#include "door/title_row.h"

#include "platform/machine.h"

#include <array>

namespace morvan {

namespace {

// Entries left empty here are the caller's (3, 30 to 35) or the title (24).
constexpr std::array<std::string_view, DoorTextCount + 1> FixedTexts{
    "",
    "\f\r\n\r\nSysop Chat Mode Entered...",
    "\xFE ESC to End Chat Mode\r\n",
    "",  // greeting with the caller's name
    "",
    "",
    "\r\n\r\nSysop Chat Mode Ended.\r\n",
    "\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.",
    "\r\n**** User inactivity timeout, Hanging Up...",
    "ERROR: ",
    "\fPress S to Stop or P to Pause\r\n",
    "\fPress P to Pause\r\n",
    "P",
    "S",
    " Hanging Up...",
    "No Carrier, Communication Lost.",
    "\r\n\r\nData file not found.\r\n",
    "  Returning to BBS...",
    "Exceeded  ",
    "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n",
    "More Y/N ? ",
    "Y",
    "N",
    "\b\b\b\b\b\b\b\b\b\b\b\b",
    "",  // status-line title
    " Paused   ",
    "\r\nThe Sysop has shelled to DOS...",
    "Sysop DOS Shell Function:\r\n\r\nType EXIT to return to door",
    "\r\nThe Sysop has Returned from DOS, Thanks for Waiting!",
    "\r\n**** Warning: Less than 2 minutes remaining this call.\r\n",
    "", "", "", "", "", "",  // the caller and the line
    "Local Mode",
    " min. ",
};

constexpr DoorSettings DefaultSettings{
    0,
    55,   // ticks of DTR low at hang-up
    15,   // seconds of pause in the text-file display
    120,  // seconds of inactivity before hang-up
    18,   // ticks after the carrier-lost notice
    72,   // ticks after the file-not-found notice
    23,   // last row of the text area
    1,    // carrier watched
    27,   // status line light cyan on blue
    1,    // minutes left shown
    0,
    5,    // row of the DOS shell
    1,    // exit keys work
    120,  // low-time warning under these seconds
    1,    // minute keys work
    0,
    0,    // no chat running
    1,    // status line shown
    42,   // column of the line text on the status line
    1,    // AVATAR on the local screen
    1,    // time slices given back
};

constexpr std::string_view TitleName = " MORVAN v1.00";
constexpr size_t GraphicsLabelAt = TitleLabelsAt;  // positions 66 to 72
constexpr size_t MultitaskerLabelAt = 73;  // positions 74 to 79

struct GraphicsLabel {
    std::string_view mode;
    bool orAfter;  // any text that sorts at or after mode
    std::string_view label;
};

constexpr std::array<GraphicsLabel, 3> GraphicsLabels{{
    {"0", false, "(ASCII)"},
    {"1", false, " (ANSI)"},
    {"2", true, "  (AVT)"},
}};

// Indexed by MultitaskerKind.
constexpr std::array<std::string_view, 6> MultitaskerLabels{
    " (DOS)", " (WIN)", "  (DV)", "(DDOS)", " (PCM)", "(OS/2)"};

std::string_view GraphicsLabelOf(std::string_view mode) {
    for (const GraphicsLabel& g : GraphicsLabels)
        if (mode == g.mode || (g.orAfter && mode > g.mode)) return g.label;
    return "";
}

std::string_view MultitaskerLabelOf(int16_t kind) {
    if (kind < 0 || static_cast<size_t>(kind) >= MultitaskerLabels.size()) return MultitaskerLabels[0];
    return MultitaskerLabels[static_cast<size_t>(kind)];
}

}  // namespace

std::string StatusTitle(std::string_view graphicsMode, int16_t multitasker) {
    std::string title(TitleName);
    title.resize(TitleWidth, ' ');
    std::string_view graphics = GraphicsLabelOf(graphicsMode);
    title.replace(GraphicsLabelAt, graphics.size(), graphics);
    std::string_view host = MultitaskerLabelOf(multitasker);
    title.replace(MultitaskerLabelAt, host.size(), host);
    return title;
}

void BuildDoorTables(DoorTexts& texts, DoorSettings& settings) {
    DropFile.CallerName = ProperName(DropFile.CallerName);
    for (size_t i = 1; i < FixedTexts.size(); ++i) texts[i] = FixedTexts[i];
    texts[TextChatGreeting] = "\r\nHello " + DropFile.CallerName + ", this is the Sysop.\r\n";
    texts[TextCallerName] = DropFile.CallerName;
    texts[TextCallerLocation] = DropFile.CallerLocation;
    texts[TextBaud] = DropFile.BaudText;
    texts[TextPort] = DropFile.PortText;
    texts[TextGraphicsMode] = DropFile.GraphicsMode;
    texts[TextMinutesLeft] = DropFile.MinutesLeft;
    settings = DefaultSettings;
    texts[TextTitle] = StatusTitle(DropFile.GraphicsMode, MultitaskerDetect());
}

}  // namespace morvan
