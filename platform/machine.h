// The whole seam to the machine: what a door calls (platform/services.h)
// and what only the library itself calls of it (the keyboard, the screen,
// the DOS stand-ins, the ending). Everything here is implemented by the
// machine the program is linked with (platform/posix/ for the real one,
// tests/machine/ for the test one).
#pragma once

#include "platform/services.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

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
// The interrupts the door calls, and the FOSSIL functions it asks for (AH).
inline constexpr int16_t FossilInterrupt = 0x14;
inline constexpr int16_t DosInterrupt = 0x21;
inline constexpr uint16_t FossilInit = 0x0400;
inline constexpr uint16_t FossilPurgeOutput = 0x0900;
inline constexpr uint16_t FossilPurgeInput = 0x0A00;
inline constexpr uint16_t FossilSignature = 0x1954;  // a driver's answer to FossilInit
inline void IntCall(int16_t interrupt, const Registers& in, Registers& out) {
    IntCallX(interrupt, in, out);
}

// ---- DOS ---------------------------------------------------------------
void RunShell();                       // interactive, until EXIT
[[noreturn]] void ProgramEnd(int16_t status);
// The sysop's graphics setting (MORVAN_GRAPHICS) as given; empty when
// unset. The door reads it, the machine only hands it over.
std::string GraphicsSetting();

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
// Whether a sysop is there to type: the terminal, or headless a watcher
// holding the keyboard as the machine's last poll saw it. Headless and
// nobody there, the console's line input returns an empty line at once.
int16_t ConsolePresent();
// The console's line input begins (1) or ends (0) waiting for the sysop:
// the caller sees the screen first, and the seat is looked at afresh.
void ConsolePrompt(int16_t waiting);

}  // namespace morvan
