// What a door calls of the machine it runs on: its start, the clock, files
// by their DOS names, the door's data directory, a batch file, and a
// report for the sysop. The machine linked in implements them (the real
// one, or the test machine); the text services at the end are shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

// ---- Start -------------------------------------------------------------
// Called once by main() before anything else: the program's arguments,
// the sysop's terminal and the signals.
void MachineStart(int argc, char** argv);
std::string CommandTail();  // as DOS gives it: the text after the name
// The running program's full path, as the machine names it; empty when
// the machine cannot tell.
std::string ProgramPath();

// ---- Clock -------------------------------------------------------------
inline constexpr int32_t TicksPerDay = 1573040;  // 1,193,182 / 65,536 Hz
int32_t TickCount();    // BIOS ticks (18.2 a second) since local midnight
// Returns after |n| tick changes, about n / 18.2 seconds; watches nothing,
// so a door's own waits use KeyWait.
void TickWait(int16_t n);

// ---- Files ---------------------------------------------------------------
// Names are DOS names or the machine's own: "C:\BBS\WALL.DAT" (a drive is
// a directory the sysop set), "WALL.DAT" or "/srv/bbs/wall.dat"; a
// directory or file is found whatever its case.
int16_t FileExists(std::string_view name);  // -1 when a file matches (* and ? allowed), else 0
// Reads a whole file; false (and bytes empty) when it cannot be opened.
bool FileRead(std::string_view name, std::string& bytes);
// Reads at most max bytes from offset on (fewer at the end of the file,
// none past it), so that a reader takes only what it needs of a file of
// any size; false (and bytes empty) when it cannot be opened.
bool FileReadPart(std::string_view name, uint64_t offset, size_t max, std::string& bytes);
// Replaces the file whole with bytes, or creates it: they are written
// beside it, flushed to the disk, then renamed over it, so that a door
// ended mid-write leaves the old file or the new one, never a part. Its
// directory must exist; false (the old file kept) when it cannot.
bool FileReplace(std::string_view name, std::string_view bytes);
// The directory of the door's own data files, with its separator at the
// end, made when it is missing; empty when it cannot be made.
std::string DataDirectory();

// ---- Commands and reports ------------------------------------------------
void RunBatch(std::string_view name);  // through the command interpreter
// A message the sysop must still be able to read after the door ends
// (the start-up error, a fatal error, the machine's own troubles).
void MachineReport(std::string_view message);

// ---- Shared by both machines (platform/text.cpp) ---------------------------
int16_t CharAt(std::string_view text, int16_t i);  // byte i (from 1) 0..255, -1 outside
int32_t TextToLong(std::string_view text);  // the leading integer, 0 for none
// DOS wildcards in one name (no directories): * any run, ? one character
// or none at the end of the name or extension; case does not matter.
bool DosWildMatch(std::string_view pattern, std::string_view name);
bool HasDosWildcards(std::string_view name);  // the name holds * or ?

}  // namespace morvan
