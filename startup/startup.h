// Door start-up: the command tail, the drop file and its readers, and the
// door texts and settings handed to the library. What a door calls of it
// is in startup/start.h.
#pragma once

#include "door/door.h"
#include "startup/start.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvan {

extern bool DropFileDone;  // a reader has read the whole file

// ---- The drop file -------------------------------------------------------
// Takes the command tail, recognises the kind and runs its reader; ends the
// program with a message when the file is missing, unknown or incomplete.
void ReadDropFile();
// The record as at program start.
void DropFileReset();
DropKind DropKindOf(std::string_view upperPath);  // last matching name test

// The readers, one a kind: each fills DropFile from the lines (entry 0
// unused) or the record it is given, which hold at least what it takes.
// A file may end after the last line (or byte) the start-up takes; what
// the caller's record takes beyond it is unset when missing.
using DropLines = std::vector<std::string>;
void ReadDorinfo(const DropLines& line);
void ReadDoorSys(const DropLines& line);
void ReadInfoBbs(const DropLines& line);
void ReadCallinfo(const DropLines& line);
void ReadSfdoors(const DropLines& line);
void ReadChainTxt(const DropLines& line);
void ReadPcboard(std::string_view record);
void ReadDoor32(const DropLines& line);
// The caller's record from the same lines or record, which may end early.
void ReadDorinfoCaller(const DropLines& line);
void ReadDoorSysCaller(const DropLines& line);
void ReadInfoBbsCaller(const DropLines& line);
void ReadCallinfoCaller(const DropLines& line);
void ReadSfdoorsCaller(const DropLines& line);
void ReadChainTxtCaller(const DropLines& line);
void ReadPcboardCaller(std::string_view record);
void ReadDoor32Caller(const DropLines& line);
// The name rule of every reader: a name ends at its first NUL or its
// trailing blanks.
std::string NameText(std::string_view text);
// The sysop's MORVAN_GRAPHICS as a graphics mode ("0", "1", "2"); empty
// when unset; a value it does not name ends the start-up.
std::string GraphicsOverride();

// ---- Shared by the readers -----------------------------------------------
// Lines end at CR, CR LF or a lone LF; a Ctrl-Z ends the text. A line is
// kept to its first DropLineCap bytes, so that a file of any size costs a
// reader no more than the lines it takes.
inline constexpr size_t DropLineCap = 4096;

// Takes a file piece by piece until it holds the lines wanted.
struct DropLineCollector {
    explicit DropLineCollector(size_t wanted) : wanted(wanted) {}
    void Feed(std::string_view bytes);
    bool Full() const { return ended || lines.size() > wanted; }
    DropLines Finish();  // a last line without a line end counts too

    size_t wanted;
    DropLines lines{""};  // line 0 is unused
    std::string current;
    bool pending = false;  // current has begun
    bool afterCr = false;  // an LF next still belongs to the line end
    bool ended = false;    // a Ctrl-Z came
};
DropLines SplitLines(std::string_view bytes);
// Clears the local screen, shows the line after a blank one, reports it to
// the BBS log and ends the program with status 1.
[[noreturn]] void StartupFail(std::string_view line);
[[noreturn]] void DropFileNotFound();
// The file ends before the needed line or byte; first is the first missing.
[[noreturn]] void DropFileIncomplete(std::string_view unit, int first, int needed);

// ---- Door texts and settings ---------------------------------------------
// Capitalises the caller's name in DropFile, then fills both tables.
void BuildDoorTables(DoorTexts& texts, DoorSettings& settings);
std::string StatusTitle(std::string_view graphicsMode, int16_t multitasker);

}  // namespace morvan
