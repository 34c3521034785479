// The local emulator's throughput in bytes of caller output per second, on
// plain text, ANSI art and AVATAR screens; and the time of the costliest
// single repeat-pattern commands a caller can send.
#include "bench/bench_inputs.h"
#include "door/door.h"
#include "door/terminal/display_file.h"
#include "door/terminal/local.h"
#include "platform/video.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

using namespace morvan;

namespace {

using benchinput::AnsiArt;
using benchinput::CursorMoves;
using benchinput::FreshScreen;
using benchinput::InputSize;
using benchinput::PlainText;
using benchinput::Throughput;

// Clear area, initialise area, scroll area up, or a short repeat pattern.
template <typename Random>
void AreaCommand(std::string& text, unsigned kind, Random& random) {
    auto byte = [&](unsigned value) { text += static_cast<char>(value); };
    switch (kind) {
    case 0: byte(0x16); byte(0x0C); byte(random() % 256); byte(random() % 10); byte(random() % 40); break;
    case 1: byte(0x16); byte(0x0D); byte(random() % 256); byte('#'); byte(random() % 10); byte(random() % 40); break;
    case 2: byte(0x16); byte(0x0A); byte(1); byte(1 + random() % 12); byte(1); byte(23); byte(80); break;
    default: byte(0x16); byte(0x19); byte(3); text += "=-="; byte(random() % 20); break;
    }
}

// An AVATAR screen as display files hold them: a colour, a run of text and
// a repeated character in every group, a goto in every fourth, and an area
// command or a repeat pattern in every eighth.
std::string AvatarScreen() {
    std::mt19937 generator(3);
    auto random = [&] { return static_cast<unsigned>(generator()); };
    std::string text;
    auto byte = [&](unsigned value) { text += static_cast<char>(value); };
    for (unsigned group = 0; text.size() < InputSize; ++group) {
        byte(0x16); byte(0x01); byte(random() % 256);
        const unsigned run = 8 + random() % 17;
        for (unsigned i = 0; i < run; ++i) byte('a' + random() % 26);
        byte(0x19); byte("\xC4\xCD\xB1 "[random() % 4]); byte(2 + random() % 39);
        if (group % 4 == 0) { byte(0x16); byte(0x08); byte(1 + random() % 23); byte(1 + random() % 80); }
        if (group % 8 == 0) AreaCommand(text, group / 8 % 4, random);
    }
    return text;
}

// Every group an area command of up to 10 x 40 cells, a full-width scroll
// or a pattern: far more page work per byte than real screens have.
std::string AvatarAreaStress() {
    std::mt19937 generator(4);
    auto random = [&] { return static_cast<unsigned>(generator()); };
    std::string text;
    auto byte = [&](unsigned value) { text += static_cast<char>(value); };
    while (text.size() < InputSize) {
        byte(0x16); byte(0x01); byte(random() % 256);
        byte(0x16); byte(0x08); byte(1 + random() % 23); byte(1 + random() % 80);
        byte(0x19); byte("\xC4\xCD\xB1*"[random() % 4]); byte(random() % 80);
        text += "text";
        AreaCommand(text, random() % 4, random);
    }
    return text;
}

// As ShowFile hands it over: 12 bytes a call, so what a call costs beside
// its bytes shows against the whole text in one.
void PieceThroughput(benchmark::State& state, const std::string& input) {
    FreshScreen();
    const std::string_view text(input);
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 12) LocalWrite(text.substr(at, 12));
        benchmark::DoNotOptimize(TextPage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_PlainText(benchmark::State& state) { Throughput(state, PlainText()); }
void BM_AnsiArtInPieces(benchmark::State& state) { PieceThroughput(state, AnsiArt()); }
void BM_AnsiArt(benchmark::State& state) { Throughput(state, AnsiArt()); }
void BM_CursorMoves(benchmark::State& state) { Throughput(state, CursorMoves()); }

// The display-file rule alone, and the rule with the emulator as
// morvan-render runs them: 64 KiB reads, each through the rule, then shown.
void RuleThroughput(benchmark::State& state, const std::string& input, bool render) {
    FreshScreen();
    std::string shown;
    shown.reserve(2 * input.size());
    for (auto _ : state) {
        DisplayFile file;
        file.avatar = true;
        for (size_t at = 0; at < input.size(); at += 65536) {
            shown.clear();
            DisplayFileSend(file, std::string_view(input).substr(at, 65536), shown);
            if (render) LocalWrite(shown);
        }
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(TextPage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_DisplayRulePlainText(benchmark::State& state) { RuleThroughput(state, PlainText(), false); }
void BM_DisplayRuleAnsiArt(benchmark::State& state) { RuleThroughput(state, AnsiArt(), false); }
void BM_RenderPlainText(benchmark::State& state) { RuleThroughput(state, PlainText(), true); }
void BM_RenderAnsiArt(benchmark::State& state) { RuleThroughput(state, AnsiArt(), true); }
void BM_AvatarScreen(benchmark::State& state) { Throughput(state, AvatarScreen()); }
void BM_AvatarAreaStress(benchmark::State& state) { Throughput(state, AvatarAreaStress()); }

}  // namespace

BENCHMARK(BM_PlainText);
BENCHMARK(BM_AnsiArt);
BENCHMARK(BM_AnsiArtInPieces);
BENCHMARK(BM_CursorMoves);
BENCHMARK(BM_DisplayRulePlainText);
BENCHMARK(BM_DisplayRuleAnsiArt);
BENCHMARK(BM_RenderPlainText);
BENCHMARK(BM_RenderAnsiArt);
BENCHMARK(BM_AvatarScreen);
BENCHMARK(BM_AvatarAreaStress);

namespace {

// A repeat-pattern command: Ctrl-V Ctrl-Y, the length, the text, the count.
std::string Nest(const std::string& text, int count) {
    return std::string("\x16\x19") + static_cast<char>(text.size()) + text + static_cast<char>(count);
}

// The payload nested twice in 255 repeats, and the whole repeated 255
// times: the most one short command from a caller can ask of the emulator.
// Each iteration is one command; its time is what a caller can stall the
// door for with it.
void Hostile(benchmark::State& state, const std::string& payload) {
    const std::string command = Nest(Nest(Nest(payload, 255), 255), 255);
    FreshScreen();
    for (auto _ : state) {
        LocalWrite(command);
        benchmark::DoNotOptimize(TextPage);
    }
}

}  // namespace

#define MORVAN_HOSTILE(name, payload) \
    BENCHMARK_CAPTURE(Hostile, name, std::string(payload))->Unit(benchmark::kMillisecond)

// Clearing the window, blank already or not.
MORVAN_HOSTILE(form_feed, "\f");
MORVAN_HOSTILE(glyph_form_feed, "x\f");
MORVAN_HOSTILE(erase_two_colours, "\x1b[44m\x1b[J\x1b[m\x1b[J");
MORVAN_HOSTILE(fill_window_form_feed, "\x16\x0d\x1f\xdb\xff\xff\f");
// 255 cells and three scrolls of the window for three bytes: the worst found.
MORVAN_HOSTILE(repeat_char, "\x19\xdb\xff");
MORVAN_HOSTILE(bottom_line_feed, "\n\x16\x06");
MORVAN_HOSTILE(scroll_area_down, "\x16\x0b\x01\x01\x01\x17\x50");
MORVAN_HOSTILE(scroll_area_up_all, "\x16\x0a\x00\x01\x01\x17\x50");
MORVAN_HOSTILE(insert_glyph, "\x16\x09x");
MORVAN_HOSTILE(delete_char, "\x16\x0e");
