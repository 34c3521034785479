// What the door's machine and morvan-watch share, and all that morvan-watch
// may use of the machine: the monotonic clock, the key decoder, running a
// child on a terminal, the curses screen and the page's frame drawn on it,
// and (through seat_protocol.h) the seat's messages, directory and sockets.
#pragma once

#include "platform/posix/common/seat_protocol.h"
#include "platform/video.h"

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

struct screen;  // curses' SCREEN

namespace morvan {

namespace posix {

// ---- The monotonic clock (monotonic.cpp) -------------------------------
int64_t MonoNs();  // CLOCK_MONOTONIC in nanoseconds
// The same clock as it stood at the last timer tick: good to a few
// milliseconds, and several times cheaper to read.
int64_t CoarseNs();
inline constexpr int64_t NsPerMs = 1000000;

// ---- Key decoding (keys.cpp) -------------------------------------------
struct DecodedKey {
    int16_t code;  // as KeyRead gives it
    bool alt;      // came as ESC + key
};
enum class KeyState { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };
struct KeyDecoder {
    KeyState state = KeyState::Ground;
    std::string params;  // CSI parameter bytes so far
    int64_t escAt = 0;   // when the ESC that began the sequence came
    char32_t codePoint = 0;
    int utf8Left = 0;
    std::deque<DecodedKey> keys;
};
inline constexpr int64_t LoneEscNs = 50 * NsPerMs;
void DecoderFeed(KeyDecoder& decoder, uint8_t byte, int64_t nowNs);
// A sequence left unfinished for the ESC delay ends as what it was so far.
void DecoderExpire(KeyDecoder& decoder, int64_t nowNs);
int64_t DecoderDeadline(const KeyDecoder& decoder);  // INT64_MAX if none

// ---- Children (child.cpp) ----------------------------------------------
std::string Interpreter();  // COMSPEC, else SHELL, else /bin/sh
bool GiveTerminal(int terminal, int group);  // its foreground group, from anywhere
// In a child before its exec: every signal as a new program expects it.
void ChildSignalsDefault();
[[noreturn]] void ExecFailed(int errorPipe);  // in that child: errno to the parent
int ExecError(int errorPipe);  // what a child's failed exec wrote there, else 0

// ---- The screen (screen.cpp) -------------------------------------------
// A curses screen on terminal fd, in UTF-8, raw, its keys left to us to
// read; null (nothing left open) when the terminal type is unknown.
screen* RawScreen(int fd);
// The same on curses' streams as given; they are the screen's from then on.
screen* SetUpScreen(FILE* out, FILE* in);
// The screen the size terminal fd has now, all of it to be drawn again.
void ResizeToTerminal(int fd);
// A terminal in the given modes on the screen as it was drawn, the cursor
// where the page has it, so what runs next writes from there; false when
// the modes could not be set.
bool NormalModeInPlace(int fd, const termios& modes);

// ---- The page's frame (frame.cpp) --------------------------------------
// The page as some screen last showed it: the one compare of what changed.
struct PageShadow {
    uint8_t cells[TextPageBytes] = {};
    VideoCursor cursor{};
    bool valid = false;  // false: everything counts as changed
};
bool PageChanged(const PageShadow& shadow);  // the page or its cursor differ
void PageTaken(PageShadow& shadow);          // the page as it is now was shown
void FrameStart();       // colours, after the screen was created
void FrameInvalidate();  // the next frame redraws everything
bool FrameStale();       // the page changed since the last frame
// Draws the page's changes on the current curses screen now.
void DrawFrame();

}  // namespace posix

}  // namespace morvan
