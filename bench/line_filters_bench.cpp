// The line filters' throughput in bytes per second: a display file's ANSI
// art out through the UTF-8 encoder and the telnet encoder, and what a
// telnet client sends in through the telnet decoder and the UTF-8 decoder.
#include "platform/posix/line/charset.h"
#include "platform/posix/line/telnet.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

using namespace morvan;

namespace {

constexpr size_t InputSize = 1 << 20;

// Colours, block and box characters and CR LF, as ANSI screens have them;
// an FFh now and then.
std::string AnsiArt() {
    std::mt19937 random(5);
    std::string text;
    while (text.size() < InputSize) {
        text += "\x1b[1;3" + std::to_string(random() % 8) + "m";
        for (size_t i = 0, run = 1 + random() % 12; i < run; ++i)
            text += "\xb0\xb1\xb2\xdb\xdc\xdf\xc4\xcd #ab\xff"[random() % 13];
        if (random() % 10 == 0) text += "\r\n";
    }
    return text;
}

// Typing with CR NUL line ends, a window-size subnegotiation now and then.
std::string TelnetTyping() {
    std::mt19937 random(6);
    std::string text;
    while (text.size() < InputSize) {
        for (size_t i = 0, run = 1 + random() % 40; i < run; ++i)
            text += static_cast<char>('a' + random() % 26);
        text += random() % 8 ? std::string("\r\0", 2) : std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
    }
    return text;
}

std::string Utf8Typing() {
    std::string text;
    while (text.size() < InputSize) text += "plain words, é, ░▒▓, and a € that has no code\r";
    return text;
}

void BM_Cp437ToUtf8(benchmark::State& state) {
    const std::string input = AnsiArt();
    std::string out;
    for (auto _ : state) {
        posix::Utf8Encoder encoder;
        out.clear();
        posix::Cp437ToUtf8(encoder, input, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_TelnetEncode(benchmark::State& state) {
    const std::string input = AnsiArt();
    std::string out;
    for (auto _ : state) {
        out.clear();
        posix::TelnetEncode(input, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_TelnetDecode(benchmark::State& state) {
    const std::string input = TelnetTyping();
    std::string data;
    for (auto _ : state) {
        posix::TelnetState telnet;
        data.clear();
        posix::TelnetDecode(telnet, reinterpret_cast<const uint8_t*>(input.data()), input.size(), data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_Utf8ToCp437(benchmark::State& state) {
    const std::string input = Utf8Typing();
    std::string out;
    for (auto _ : state) {
        posix::Utf8Decoder decoder;
        out.clear();
        posix::Utf8ToCp437(decoder, reinterpret_cast<const uint8_t*>(input.data()), input.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

}  // namespace

BENCHMARK(BM_Cp437ToUtf8);
BENCHMARK(BM_TelnetEncode);
BENCHMARK(BM_TelnetDecode);
BENCHMARK(BM_Utf8ToCp437);
