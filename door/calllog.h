// The call log: how the call ended, told by each ending path, and the one
// line the machine writes for the call when the program ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

enum class CallEnding : int16_t {
    Unknown,        // no path said; the exit status decides
    Enter,          // the menu's final Enter
    CarrierLoss,
    TimeLimit,
    Inactivity,
    HangUpKey,
    ExitKey,
    Signal,         // the BBS's hang-up or terminate signal
    StartFailure,
};

// Before the drop file is read: a start-up failure is logged too.
void CallLogBegin();
// Once the drop file is read: its kind (DropFileKind), its path and the
// node its reader found (empty where the format gives none).
void CallLogCaller(int16_t kind, std::string_view dropFilePath, std::string_view nodeText);
// Once the line is open and the caller's time runs: an ending before this
// is a failed start, with no minutes used.
void CallLogCallBegun();
// The first path to tell wins: a hang-up path calls the common endings
// after it has said why.
void CallLogEnding(CallEnding reason);
// The log line's fields, without the time stamp the machine adds.
std::string CallLogLine(int16_t status);
// The door's end handlers for the BBS's signals: logged as such, then the
// carrier-loss and the ordinary ending.
void HangupSignalExit();
void TerminateSignalExit();
bool CallLogFromDropFile();  // a drop file was read (CallLogCaller with a kind above 0)
// The node number a drop file gives: the digits of DORINFOn.DEF, else the
// node its reader found (DOOR.SYS line 4, DOOR32.SYS line 11); 0 for none.
int32_t DropFileNode(int16_t kind, std::string_view path, std::string_view nodeText);

}  // namespace morvan
