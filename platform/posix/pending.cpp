// Services of the real machine still being built: each says so and stops
// rather than pretend.
#include "platform/posix/posix.h"

#include "platform/machine.h"
#include "platform/serial.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Being noreturn is what lets the int16_t services below call it without a return statement. The
// exit still runs handlers registered with atexit.
[[noreturn]] void NotYet(const char* what) {
    std::fprintf(stderr, "morvan: %s is not available on this machine yet\n", what);
    std::exit(1);
}

}  // namespace

// Measures what is left against MonoNs again after each sleep, so a nanosleep cut short by a
// signal goes on for the remainder; a deadline already past returns at once.
void posix::SleepUntil(int64_t deadlineNs) {
    for (;;) {
        int64_t left = deadlineNs - MonoNs();
        if (left <= 0) return;
        // left is positive here, so both parts are in range: 1500000000 ns becomes 1 s and
        // 500000000 ns.
        timespec span{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        nanosleep(&span, nullptr);
    }
}

int16_t KeyPeek() { NotYet("KeyPeek"); }
int16_t KeyRead() { NotYet("KeyRead"); }
int16_t AltKeyUp() { NotYet("AltKeyUp"); }
int16_t VideoAdapter() { return 9; }
int16_t MultitaskerDetect() { return 0; }
void MultitaskerRelease() { NotYet("MultitaskerRelease"); }
void IntCallX(int16_t, const Registers&, Registers&) { NotYet("IntCallX"); }
void RunBatch(std::string_view) { NotYet("RunBatch"); }
void RunShell() { NotYet("RunShell"); }
void MachineSetEndHandlers(void (*)(), void (*)()) {}
int16_t ConsolePresent() { NotYet("ConsolePresent"); }

// Port 0 returns with the reference argument untouched; any other port ends the program.
void ComOpen(int16_t port, int16_t&, int16_t, int16_t, int32_t, int16_t, int16_t) {
    if (port != 0) NotYet("ComOpen");
}
void ComWatchCarrier(int16_t) {}
int16_t ComReady() { return 0; }
int16_t ComRead() { return 0; }
int16_t ComCarrierLost() { return 0; }
void ComSetDtr(int16_t) { NotYet("ComSetDtr"); }
void ComSend(std::string_view) {}
void ComPurge() {}
void ComClose() {}
