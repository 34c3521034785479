// The test machine: every machine service made observable and scriptable.
// Keys, line bytes and carrier loss can be scheduled at a tick; the clock
// moves by itself whenever the door waits, so minutes pass in microseconds.
#pragma once

#include "platform/machine.h"
#include "platform/video.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace morvan {

namespace test {

// Thrown by ProgramEnd: the door's end with its exit status.
struct ProgramEnded {
    int16_t status;
};

// Thrown when the door would wait for ever: nothing scripted is left and
// the clock has run far past anything a test means.
struct MachineStalled {};

struct ScriptedKey {
    int16_t code;      // as KeyRead gives it (negated scan code if extended)
    bool alt;          // AltKeyUp reports Alt held while this key waits
    int64_t atTick;    // available from this point of the clock on
};

struct ScriptedByte {
    uint8_t byte;
    int64_t atTick;
};

struct DtrChange {
    int16_t on;
    int64_t atTick;
};

struct IntCallRecord {
    int16_t interrupt;
    Registers in;
};

struct Machine {
    // Clock: ticks since the test's first midnight; TickCount gives it
    // modulo a day, so a test may start it just before midnight.
    int64_t clock = 0;
    int64_t ticksAdvanced = 0; // by the machine itself, for the stall guard
    int64_t stallLimit = 4 * int64_t{TicksPerDay};
    int missedPolls = 0;

    // Local keyboard.
    std::deque<ScriptedKey> keys;
    bool consolePresent = true;

    // Caller's line.
    std::deque<ScriptedByte> lineIn;
    std::string lineOut;       // every byte ComSend put on an open line
    bool lineOpen = false;
    int16_t openedPort = 0;
    int16_t openedFlow = 0;
    int16_t openedFossil = 0;
    bool lineRefused = false;  // ComOpen fails as the real machine's does
    int16_t watchMode = 2;
    int64_t carrierLostAt = -1;  // clock from which the carrier is gone
    std::vector<DtrChange> dtr;
    int purges = 0;
    int closes = 0;
    int16_t inheritedPort = 0;        // ComInheritLine's, 0 before any call
    int16_t avatarCaller = -1;        // ComSetAvatar's last, -1 before any call
    int32_t inheritedDescriptor = -1;
    bool lineSet = false;             // ComLineSet: a line for every call is set

    // Interrupt services.
    uint16_t fossilAnswer = 0;     // 0x1954 when a FOSSIL driver answers
    uint16_t desqviewBx = 0;       // BX the DESQview query gives back
    uint16_t desqviewSegment = 0;  // DX of the DESQview buffer query
    int16_t multitasker = 0;
    int16_t videoAdapter = 9;
    std::vector<IntCallRecord> intCalls;

    // DOS.
    std::string commandTail;
    std::string graphicsSetting;  // what GraphicsSetting gives
    std::string programPath = "C:\\DOORS\\DOOR.EXE";
    std::map<std::string, std::string> files;  // name as the door asks
    size_t bytesRead = 0;                       // all that file reads gave
    std::string dataDirectory = "C:\\DATA\\";     // empty: the machine has none
    bool replaceRefused = false;                // FileReplace fails, files untouched
    int replaces = 0;                           // FileReplace calls that wrote
    std::vector<std::string> batchRuns;
    // Let a test look at the door mid-run: as a batch file would start,
    // and as a tick wait begins.
    void (*onBatch)() = nullptr;
    void (*onTickWait)() = nullptr;
    void (*onShell)() = nullptr;  // as the sysop's shell would start
    int shellRuns = 0;
    std::vector<std::string> reports;
    void (*hangupHandler)() = nullptr;
    void (*terminateHandler)() = nullptr;
    void (*stalledHandler)() = nullptr;
    bool ending = false;  // MachineEnding was called
};

extern Machine M;

// A fresh machine and console, and a blank page; the door's own records
// are reset with it in tests/door_fixture.h.
void Reset();

void PushKeys(std::string_view text, int64_t atTick = 0);
void PushKey(int16_t code, int64_t atTick = 0);
void PushExtended(uint8_t scan, int64_t atTick = 0);  // NUL + scan
void PushAlt(uint8_t scan, int64_t atTick = 0);       // Alt held, -scan
void PushLine(std::string_view bytes, int64_t atTick = 0);
void DropCarrier(int64_t atTick);

// Ticks that n timer-tick seconds of the door clock take.
inline constexpr int64_t Seconds(int64_t n) { return n * 18; }

// Runs f to the program's end; gives the exit status, or -1 if f returned.
template <typename F>
int Run(F&& f) {
    try {
        f();
    } catch (const ProgramEnded& end) {
        return end.status;
    }
    return -1;
}

// The page as text, by tests/page_text.h's PageRow: RowText with the
// trailing blanks, Trimmed without them.
std::string RowText(int row, const uint8_t* page = TextPage);
std::string Trimmed(int row);
uint8_t CharAtCell(int row, int col, const uint8_t* page = TextPage);
uint8_t AttrAt(int row, int col, const uint8_t* page = TextPage);

}  // namespace test

}  // namespace morvan
