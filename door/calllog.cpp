// The call log: each ending path says why the call ended; the machine asks
// for the call's line once, when the program ends, and for a description of
// the call whenever a watcher wants one.
#include "door/calllog.h"

#include "door/door.h"

#include "platform/calllog.h"
#include "platform/machine.h"

#include <array>
#include <cstdio>
#include <string>

namespace morvan {

namespace {

// What the log line tells of this call, afresh at CallLogBegin.
struct CallRecord {
    CallEnding ending = CallEnding::Unknown;
    bool begun = false;   // the line is open and the caller's time runs
    int32_t begunAt = 0;  // DoorClock then: the sysop's minute keys move StartTime, not this
    int16_t kind = -1;    // DropFileKind
    int32_t node = 0;
};
CallRecord Call;

// Indexed by DropFileKind; -1 (none recognised) has no entry.
constexpr std::array<std::string_view, 9> KindNames{
    "local", "DORINFO", "DOOR.SYS", "INFO.BBS", "CALLINFO",
    "SFDOORS.DAT", "CHAIN.TXT", "PCBOARD.SYS", "DOOR32.SYS"};

// Indexed by CallEnding.
constexpr std::array<std::string_view, 9> EndingNames{
    "", "enter", "carrier-loss", "time-limit", "inactivity",
    "hang-up-key", "exit-key", "signal", "start-up-failure"};

constexpr int32_t LargestNode = 65535;
// The DropFileKind values that carry a node.
constexpr int16_t KindDorinfo = 1;

bool DoorRunning() { return !Texts[TextTitle].empty(); }

// The line as the status line names it.
const std::string& LineText() { return State.LocalMode == 1 ? Texts[TextLocalMode] : Texts[TextBaud]; }

// The caller's name and line come from the drop file: a line end or a
// quote in them must not make a line of its own or a field of its own.
constexpr size_t LongestField = 80;

std::string Quoted(std::string_view text) {
    text = text.substr(0, LongestField);
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string_view EndingName(int16_t status) {
    if (Call.ending != CallEnding::Unknown) return EndingNames[static_cast<size_t>(Call.ending)];
    if (status == 0) return "exit";
    return Call.begun ? "failure" : EndingNames[static_cast<size_t>(CallEnding::StartFailure)];
}

std::string KindName() {
    if (Call.kind >= 0 && static_cast<size_t>(Call.kind) < KindNames.size())
        return std::string(KindNames[static_cast<size_t>(Call.kind)]);
    return "-";
}

// Digits only, and a number a node can have.
int32_t NodeNumber(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.empty() || text.size() > 5) return 0;
    int32_t node = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        node = node * 10 + (c - '0');
    }
    return node <= LargestNode ? node : 0;
}

CallView DescribeCall() {
    CallView view;
    view.node = Call.node;
    if (Call.ending != CallEnding::Unknown) view.ended = EndingNames[static_cast<size_t>(Call.ending)];
    if (!DoorRunning()) return view;
    view.caller = Texts[TextCallerName];
    view.line = LineText();
    view.minutesLeft = (State.TimeLimit - DoorElapsed()) / 60 + 1;
    if (Settings[SettingChatActive] == 1) view.doing = "chat";
    else if (State.HotKeyBusy == 1) view.doing = "shell";
    return view;
}

}  // namespace

void CallLogBegin() {
    Call = CallRecord{};
    MachineSetCallReport(CallLogLine, DescribeCall);
}

void CallLogCaller(int16_t kind, std::string_view dropFilePath, std::string_view nodeText) {
    Call.kind = kind;
    Call.node = DropFileNode(kind, dropFilePath, nodeText);
}

void CallLogCallBegun() {
    Call.begun = true;
    Call.begunAt = DoorClock();
}

void CallLogEnding(CallEnding reason) {
    if (Call.ending == CallEnding::Unknown) Call.ending = reason;
}

bool CallLogFromDropFile() { return Call.kind > 0; }

int32_t DropFileNode(int16_t kind, std::string_view path, std::string_view nodeText) {
    constexpr std::string_view Dorinfo = "DORINFO";
    switch (kind) {
    case KindDorinfo: {  // DORINFOn.DEF: the node is in the name
        size_t at = path.rfind(Dorinfo);
        if (at == std::string_view::npos) return 0;
        std::string_view rest = path.substr(at + Dorinfo.size());
        return NodeNumber(rest.substr(0, rest.find('.')));
    }
    default: return NodeNumber(nodeText);
    }
}

std::string CallLogLine(int16_t status) {
    std::string line = "node=" + (Call.node > 0 ? std::to_string(Call.node) : std::string("-"));
    line += " kind=" + KindName();
    if (DoorRunning()) {
        line += " caller=" + Quoted(Texts[TextCallerName]);
        line += " line=" + Quoted(LineText());
        line += " allowed=" + std::to_string(TextToLong(Texts[TextMinutesLeft]));
    } else {
        line += " caller=- line=- allowed=-";
    }
    line += " ended=" + std::string(EndingName(status));
    // The call's own time, whatever the sysop gave or took; minutes begun count.
    const int32_t seconds = Call.begun ? SecondsSince(Call.begunAt, DoorClock()) : 0;
    line += " used=" + std::to_string((seconds + 59) / 60);
    line += " seconds=" + std::to_string(seconds);
    line += " status=" + std::to_string(status);
    return line;
}

void HangupSignalExit() {
    CallLogEnding(CallEnding::Signal);
    NoCarrierExit();
}

void TerminateSignalExit() {
    CallLogEnding(CallEnding::Signal);
    DoorExit();
}

}  // namespace morvan
