// MachineServices and the DOS and console services the door names.
// Everything here is implemented by the machine the program is linked
// with (platform/posix/ for the real one, tests/machine/ for the test
// one); the few pure services at the end are shared by both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- Clock -------------------------------------------------------------
inline constexpr int32_t TicksPerDay = 1573040;  // 1,193,182 / 65,536 Hz
int32_t TickCount();    // BIOS ticks since local midnight
void TickWait(int16_t n);  // returns after |n| tick changes

// ---- Local keyboard ------------------------------------------------------
int16_t KeyPeek();    // -1 when a local key waits (it stays), else 0
int16_t KeyRead();    // 0 none; character code; or negated scan code
int16_t AltKeyUp();   // 0 while Alt is held, else -1

// While held (non-zero), KeyPeek, AltKeyUp and ComReady answer from the
// machine's last poll of its sources instead of polling again: for a door
// that has just polled and asks several of them in a row.
void MachineHoldPoll(int16_t hold);

// ---- Video -------------------------------------------------------------
int16_t VideoAdapter();              // 0..2 monochrome, higher colour
void ScreenSegment(uint16_t segment);  // the segment ScreenWrite uses
void ScreenWrite(std::string_view text, int16_t row, int16_t col,
                 int16_t attribute);

// ---- Multitasker -------------------------------------------------------
int16_t MultitaskerDetect();  // MultitaskerKind; 0 none
void MultitaskerRelease();    // wait for input or one tick, never spin

// ---- Interrupt calls -----------------------------------------------------
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0;
    uint16_t flags = 0, ds = 0, es = 0;
};
void IntCallX(int16_t interrupt, const Registers& in, Registers& out);
inline void IntCall(int16_t interrupt, const Registers& in, Registers& out) {
    IntCallX(interrupt, in, out);
}

// ---- DOS ---------------------------------------------------------------
// Called once by main() before anything else: the program's arguments.
void MachineStart(int argc, char** argv);
std::string CommandTail();  // as DOS gives it: the text after the name
int16_t FileExists(std::string_view name);  // -1 when a file matches
// Reads a whole file; false (and bytes empty) when it cannot be opened.
bool FileRead(std::string_view name, std::string& bytes);
// Reads at most max bytes from offset on (fewer at the end of the file,
// none past it), so that a reader takes only what it needs of a file of
// any size; false (and bytes empty) when it cannot be opened.
bool FileReadPart(std::string_view name, uint64_t offset, size_t max, std::string& bytes);
void RunBatch(std::string_view name);  // through the command interpreter
void RunShell();                       // interactive, until EXIT
[[noreturn]] void ProgramEnd(int16_t status);
// The running program's full path, as the machine names it; empty when
// the machine cannot tell.
std::string ProgramPath();

// A message the sysop must still be able to read after the door ends
// (the start-up error, a fatal error, the machine's own troubles).
void MachineReport(std::string_view message);

// The door's ways out when the machine itself learns that the caller has
// gone (hang-up) or that the door is asked to stop (terminate). Called
// from the machine's own waits and polls, never from a signal handler.
void MachineSetEndHandlers(void (*hangup)(), void (*terminate)());
// Called while a send waits for a line that takes nothing, so that the
// door can still end the call on its own rules (its time).
void MachineSetStalledHandler(void (*stalled)());
// The door has begun to end: from now on its sends give up after about
// two seconds in all, so that every ending ends.
void MachineEnding();

// ---- Local console ---------------------------------------------------------
// Whether a sysop's terminal is there at all; headless, the console's line
// input returns an empty line at once.
int16_t ConsolePresent();

// ---- Shared by both machines (platform/text.cpp) ---------------------------
int16_t CharAt(std::string_view text, int16_t i);
int32_t TextToLong(std::string_view text);
// DOS wildcards in one name (no directories): * any run, ? one character
// or none at the end of the name or extension; case does not matter.
bool DosWildMatch(std::string_view pattern, std::string_view name);
bool HasDosWildcards(std::string_view name);
