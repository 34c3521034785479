// Turning what a terminal sends for a key back into what the PC keyboard
// gives: characters, extended keys as negated scan codes, Alt combinations.
#include "platform/posix/common/common.h"

#include "platform/cp437.h"

#include "platform/ascii.h"

#include <array>
#include <climits>

namespace morvan {

namespace posix {

namespace {

struct KeyScan {
    char key;
    int16_t scan;
};

// Alt with a key: the scan code of the key's place on the PC keyboard
// (digits, minus and equals have their own Alt codes).
constexpr std::array<KeyScan, 49> AltScans = {{
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23},
    {'o', 24}, {'p', 25}, {'[', 26}, {']', 27}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
    {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {';', 39}, {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44}, {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
    {',', 51}, {'.', 52}, {'/', 53}, {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123},
    {'5', 124}, {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130},
    {'=', 131}, {'\r', 28}, {'\t', 165},
}};

// CSI number ~ keys (xterm, VT220, rxvt, the Linux console).
constexpr std::array<KeyScan, 20> TildeScans = {{
    {1, 71}, {2, 82}, {3, 83}, {4, 79}, {5, 73}, {6, 81}, {7, 71}, {8, 79}, {11, 59}, {12, 60},
    {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133},
    {24, 134},
}};

// The final letter of CSI or SS3 keys.
constexpr std::array<KeyScan, 11> LetterScans = {{
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79}, {'E', 76}, {'P', 59},
    {'Q', 60}, {'R', 61}, {'S', 62},
}};

// The keypad in application mode sends SS3 and a letter for its keys.
constexpr std::array<KeyScan, 17> KeypadChars = {{
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','},
    {'m', '-'}, {'n', '.'}, {'o', '/'},
}};

template <size_t N>
int16_t Lookup(const std::array<KeyScan, N>& table, int key) {
    for (const KeyScan& entry : table)
        if (entry.key == key) return entry.scan;
    return 0;
}

constexpr int16_t ShiftTabScan = 15;
constexpr int16_t CtrlAtScan = 3;  // the PC gives NUL as an extended key

void Emit(KeyDecoder& d, int16_t code, bool alt = false) { d.keys.push_back({code, alt}); }
void EmitScan(KeyDecoder& d, int16_t scan, bool alt = false) {
    if (scan) Emit(d, static_cast<int16_t>(-scan), alt);
}

void Reset(KeyDecoder& d) {
    d.state = KeyState::Ground;
    d.params.clear();
}

void FeedGround(KeyDecoder& d, uint8_t byte, int64_t now) {
    if (byte == Esc) {
        d.state = KeyState::Escape;
        d.escAt = now;
    } else if (byte == 0x7F) {
        Emit(d, 8);  // most terminals' Backspace
    } else if (byte == 0) {
        EmitScan(d, CtrlAtScan);
    } else if (byte < 0x80) {
        Emit(d, byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        d.state = KeyState::Utf8;
        d.utf8Left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        d.codePoint = byte & (0x3F >> d.utf8Left);
    }  // a stray continuation or invalid byte is dropped
}

void FeedEscape(KeyDecoder& d, uint8_t byte, int64_t now) {
    if (byte == '[') {
        d.state = KeyState::Csi;
        d.params.clear();
    } else if (byte == 'O') {
        d.state = KeyState::Ss3;
    } else if (byte == Esc) {
        Emit(d, Esc);  // the first ESC stood alone; the second begins anew
        d.escAt = now;
    } else {
        int lower = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
        int16_t scan = byte == 0x7F || byte == 8 ? 14 : Lookup(AltScans, lower);
        Reset(d);
        if (scan) {
            EmitScan(d, scan, true);
        } else {
            Emit(d, Esc);
            FeedGround(d, byte, now);
        }
    }
}

int16_t FirstParam(const std::string& params) {
    int value = 0;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 999) break;
    }
    return static_cast<int16_t>(value);
}

void FinishCsi(KeyDecoder& d, uint8_t final) {
    if (final == '~') EmitScan(d, Lookup(TildeScans, FirstParam(d.params)));
    else if (final == 'Z') EmitScan(d, ShiftTabScan);
    else EmitScan(d, Lookup(LetterScans, final));  // modifiers are not kept
    Reset(d);
}

void FeedCsi(KeyDecoder& d, uint8_t byte, int64_t now) {
    if (byte == '[' && d.params.empty()) {
        d.state = KeyState::CsiBracket;  // the Linux console's F1..F5
    } else if (byte >= 0x20 && byte <= 0x3F) {
        if (d.params.size() < 16) d.params.push_back(static_cast<char>(byte));
    } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(d, byte);
    } else {
        Reset(d);  // broken off: what came so far is dropped
        FeedGround(d, byte, now);
    }
}

void FeedCsiBracket(KeyDecoder& d, uint8_t byte, int64_t now) {
    Reset(d);
    if (byte >= 'A' && byte <= 'E') EmitScan(d, static_cast<int16_t>(59 + byte - 'A'));
    else if (byte < 0x20 || byte >= 0x7F) FeedGround(d, byte, now);
}

void FeedSs3(KeyDecoder& d, uint8_t byte, int64_t now) {
    Reset(d);
    if (int16_t scan = Lookup(LetterScans, byte)) EmitScan(d, scan);
    else if (int16_t ch = Lookup(KeypadChars, byte)) Emit(d, ch);
    else if (byte < 0x20 || byte >= 0x7F) FeedGround(d, byte, now);
}

void FeedUtf8(KeyDecoder& d, uint8_t byte, int64_t now) {
    if ((byte & 0xC0) != 0x80) {
        Reset(d);
        FeedGround(d, byte, now);
        return;
    }
    d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
    if (--d.utf8Left > 0) return;
    Reset(d);
    int code = Cp437FromUnicode(d.codePoint);
    if (code >= 0) Emit(d, static_cast<int16_t>(code));
}

}  // namespace

void DecoderFeed(KeyDecoder& d, uint8_t byte, int64_t now) {
    // A key read long after an ESC, however late the door came to read it,
    // is a key of its own.
    DecoderExpire(d, now);
    switch (d.state) {
    case KeyState::Ground: FeedGround(d, byte, now); break;
    case KeyState::Escape: FeedEscape(d, byte, now); break;
    case KeyState::Csi: FeedCsi(d, byte, now); break;
    case KeyState::CsiBracket: FeedCsiBracket(d, byte, now); break;
    case KeyState::Ss3: FeedSs3(d, byte, now); break;
    case KeyState::Utf8: FeedUtf8(d, byte, now); break;
    }
}

void DecoderExpire(KeyDecoder& d, int64_t now) {
    if (d.state == KeyState::Ground || d.state == KeyState::Utf8) return;
    if (now - d.escAt < LoneEscNs) return;
    // ESC alone is ESC; ESC [ and ESC O alone were Alt-[ and Alt-O.
    if (d.state == KeyState::Escape) Emit(d, Esc);
    else if (d.state == KeyState::Csi && d.params.empty()) EmitScan(d, 26, true);
    else if (d.state == KeyState::Ss3) EmitScan(d, 24, true);
    Reset(d);
}

int64_t DecoderDeadline(const KeyDecoder& d) {
    if (d.state == KeyState::Ground || d.state == KeyState::Utf8) return INT64_MAX;
    return d.escAt + LoneEscNs;
}

}  // namespace posix

}  // namespace morvan
