// The local emulator beside libvterm's screen layer on the same caller
// output (plain text, colour-heavy art, cursor-drawn screens), in bytes per
// second. libvterm is a yardstick only: it is linked into this benchmark
// and into nothing else.
#include "bench/bench_inputs.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>

using namespace morvan;

namespace {

// The very loop terminal_bench times.
void Morvan(benchmark::State& state, const std::string& input) { benchinput::Throughput(state, input); }

// A screen of the door's size, bytes taken as single-byte characters.
void Vterm(benchmark::State& state, const std::string& input) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        vterm_input_write(vt, input.data(), input.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
    vterm_free(vt);
}

}  // namespace

BENCHMARK_CAPTURE(Morvan, plain_text, benchinput::PlainText());
BENCHMARK_CAPTURE(Vterm, plain_text, benchinput::PlainText());
BENCHMARK_CAPTURE(Morvan, ansi_art, benchinput::AnsiArt());
BENCHMARK_CAPTURE(Vterm, ansi_art, benchinput::AnsiArt());
BENCHMARK_CAPTURE(Morvan, cursor_moves, benchinput::CursorMoves());
BENCHMARK_CAPTURE(Vterm, cursor_moves, benchinput::CursorMoves());
