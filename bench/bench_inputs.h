// The kinds of caller output the emulator benchmarks feed, and the loop that
// feeds them to it, shared by terminal_bench and the comparison with
// libvterm (vterm_bench).
#pragma once

#include "door/door.h"
#include "door/terminal/local.h"
#include "platform/video.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace morvan {

namespace benchinput {

inline constexpr size_t InputSize = 1 << 20;

// Lines of 20 to 79 characters ending in CR LF: past row 23 every line
// scrolls the window.
inline std::string PlainText() {
    std::mt19937 random(1);
    std::string text;
    while (text.size() < InputSize) {
        const int length = 20 + static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
        text += "\r\n";
    }
    return text;
}

// A colour change every few glyphs, block characters, and a cursor move
// now and then, as drawn ANSI screens have them.
inline std::string AnsiArt() {
    std::mt19937 generator(2);
    auto random = [&] { return static_cast<unsigned>(generator()); };
    std::string text = "\x1b[2J";
    char sequence[32];
    while (text.size() < InputSize) {
        if (random() % 8 == 0) {
            std::snprintf(sequence, sizeof sequence, "\x1b[%u;%uH", 1 + random() % 23, 1 + random() % 80);
            text += sequence;
        }
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%u;%um", random() % 2, 30 + random() % 8,
                      40 + random() % 8);
        text += sequence;
        const int run = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < run; ++i) text += static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF #"[random() % 8]);
        if (random() % 20 == 0) text += "\r\n";
    }
    return text;
}

// Screens drawn by placing the cursor: a position, then a few glyphs, and
// now and then a relative move, as animated and cursor-drawn ANSI has them.
inline std::string CursorMoves() {
    std::mt19937 generator(5);
    auto random = [&] { return static_cast<unsigned>(generator()); };
    std::string text;
    char sequence[32];
    static constexpr char Moves[] = "ABCD";
    while (text.size() < InputSize) {
        if (random() % 4 == 0) {
            std::snprintf(sequence, sizeof sequence, "\x1b[%u%c", 1 + random() % 9, Moves[random() % 4]);
        } else {
            std::snprintf(sequence, sizeof sequence, "\x1b[%u;%uH", 1 + random() % 23, 1 + random() % 80);
        }
        text += sequence;
        const int run = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < run; ++i) text += static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF*#"[random() % 8]);
    }
    return text;
}

// A blank page and the emulator as a door starts it, AVATAR on.
inline void FreshScreen() {
    VideoFillCells(TextPage, TextRows * TextCols, ' ', 0x07);
    State.LocalAvatar = 1;
    Local = {};
    LocalReset();
}

// The whole input through the emulator in one call, in bytes per second.
inline void Throughput(benchmark::State& state, const std::string& input) {
    FreshScreen();
    for (auto _ : state) {
        LocalWrite(input);
        benchmark::DoNotOptimize(TextPage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

}  // namespace benchinput

}  // namespace morvan
