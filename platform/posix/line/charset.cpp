// UTF-8 for callers whose terminals have no code page 437: the glyph
// table of platform/cp437.cpp both ways, with the door's escape sequences
// and AVATAR commands passed by as they are.
#include "platform/posix/line/charset.h"

#include "platform/ascii.h"
#include "platform/avatar.h"
#include "platform/posix/posix.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvan {

namespace posix {

namespace {

// What a byte of text is to the caller's terminal.
enum class TextKind : uint8_t {
    Ascii,    // passes as it is
    Glyph,    // goes as its glyph's UTF-8
    Control,  // acts on the terminal: passes
    Escape,   // opens a sequence: passes
    Avatar,   // Ctrl-V or Ctrl-Y: a command for an AVATAR caller, else a glyph
};

// The controls that pass as they are; ESC, which opens a sequence, apart.
constexpr uint8_t PassedControls[] = {Nul, Bel, Bs, Ht, Lf, Ff, Cr};

// The other control codes show as glyphs on a PC, as on the local screen;
// as bytes, a UTF-8 terminal would act on some (SO and SI switch its
// character set, ENQ asks for its answer-back).
constexpr std::array<TextKind, 256> TextKinds = [] {
    std::array<TextKind, 256> kinds{};
    for (size_t code = 0; code < 256; ++code)
        kinds[code] = code >= 0x20 && code < 0x7F ? TextKind::Ascii : TextKind::Glyph;
    for (uint8_t code : PassedControls) kinds[code] = TextKind::Control;
    kinds[Esc] = TextKind::Escape;
    kinds[CtrlV] = kinds[CtrlY] = TextKind::Avatar;
    return kinds;
}();

void PassBytes(const uint8_t* from, const uint8_t* to, std::string& out) {
    out.append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

void Pass(uint8_t code, std::string& out) { out += static_cast<char>(code); }

void ArgsFollow(Utf8Encoder& state, int count) {
    state.argsLeft = static_cast<uint16_t>(count);
    state.pass = count > 0 ? Utf8Pass::AvatarArgs : Utf8Pass::Text;
}

void TextByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    switch (TextKinds[code]) {
    case TextKind::Ascii:
    case TextKind::Control: Pass(code, out); return;
    case TextKind::Glyph: out += Cp437Utf8(code); return;
    case TextKind::Escape:
        Pass(code, out);
        state.pass = Utf8Pass::Escape;
        return;
    case TextKind::Avatar:
        if (!state.avatar) {
            out += Cp437Utf8(code);
        } else if (code == CtrlV) {
            Pass(code, out);
            state.pass = Utf8Pass::AvatarCommand;
        } else {
            Pass(code, out);
            ArgsFollow(state, AvatarRepeatArgs);
        }
        return;
    }
}

// Each byte's form in text, four bytes wide so that one store writes it:
// its own byte, or its glyph's UTF-8 (three bytes at most, all in the
// Basic Multilingual Plane); size 0 for a byte that is no plain text.
struct TextForm {
    std::array<char, 4> bytes;
    uint8_t size;
};

const std::array<TextForm, 256>& TextForms() {
    static const std::array<TextForm, 256> forms = [] {
        std::array<TextForm, 256> table{};
        for (size_t code = 0; code < 256; ++code) {
            const auto byte = static_cast<uint8_t>(code);
            if (TextKinds[code] == TextKind::Ascii) table[code] = {{static_cast<char>(byte)}, 1};
            if (TextKinds[code] != TextKind::Glyph) continue;
            const std::string_view glyph = Cp437Utf8(byte);
            if (glyph.size() > 3) continue;  // left to the byte-wise path
            std::copy(glyph.begin(), glyph.end(), table[code].bytes.begin());
            table[code].size = static_cast<uint8_t>(glyph.size());
        }
        return table;
    }();
    return forms;
}

// Printable ASCII and glyphs, nearly all of a screen, in one piece: the
// run and its length in UTF-8 found first, then each form stored whole
// (three bytes to spare for the last); the first other byte by itself.
const uint8_t* TextBytes(Utf8Encoder& state, const uint8_t* bytes, const uint8_t* end,
                         std::string& out) {
    const std::array<TextForm, 256>& forms = TextForms();
    const uint8_t* run = bytes;
    size_t size = 0;
    for (; run < end && forms[*run].size != 0; ++run) size += forms[*run].size;
    if (run == bytes) {
        TextByte(state, *bytes, out);
        return bytes + 1;
    }
    const size_t start = out.size();
    out.resize(start + size + 3);
    char* put = out.data() + start;
    for (const uint8_t* at = bytes; at < run; ++at) {
        std::memcpy(put, forms[*at].bytes.data(), 4);
        put += forms[*at].size;
    }
    out.resize(start + size);
    return run;
}

// After ESC: [ opens a control sequence; a printable byte ends a two-byte
// escape; anything else is text again.
void EscapeByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    state.pass = Utf8Pass::Text;
    if (code == '[') {
        Pass(code, out);
        state.pass = Utf8Pass::Control;
    } else if (code >= 0x20 && code < 0x7F) {
        Pass(code, out);
    } else {
        TextByte(state, code, out);
    }
}

// Parameters and intermediates (20h to 3Fh) pass up to the final byte (40h
// to 7Eh); any other byte breaks the sequence and is text.
void ControlByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    if (code >= 0x20 && code <= 0x3F) {
        Pass(code, out);
    } else if (code >= 0x40 && code <= 0x7E) {
        Pass(code, out);
        state.pass = code == 'M' ? Utf8Pass::MusicLeadIn : Utf8Pass::Text;
    } else {
        state.pass = Utf8Pass::Text;
        TextByte(state, code, out);
    }
}

// ESC [ M F opens ANSI music, as the local screen takes it.
void MusicLeadInByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    state.pass = Utf8Pass::Text;
    if (code == 'F') {
        Pass(code, out);
        state.pass = Utf8Pass::Music;
    } else {
        TextByte(state, code, out);
    }
}

// The music passes with the Ctrl-N that ends it; an ESC ends it too and
// opens the next sequence.
void MusicByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    Pass(code, out);
    if (code == CtrlN) state.pass = Utf8Pass::Text;
    if (code == Esc) state.pass = Utf8Pass::Escape;
}

void AvatarCommandByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    if (code == CtrlY) {
        Pass(code, out);
        state.pass = Utf8Pass::PatternLength;
        return;
    }
    const int args = AvatarArgCount(code);
    if (args == AvatarNoCommand) {
        state.pass = Utf8Pass::Text;  // the byte is text, as the local screen has it
        TextByte(state, code, out);
        return;
    }
    Pass(code, out);
    ArgsFollow(state, args);
}

// The pattern's bytes and then its count.
void PatternLengthByte(Utf8Encoder& state, uint8_t code, std::string& out) {
    Pass(code, out);
    ArgsFollow(state, code + 1);
}

// Argument bytes are binary: they pass as they are, in one piece.
const uint8_t* ArgBytes(Utf8Encoder& state, const uint8_t* bytes, const uint8_t* end,
                        std::string& out) {
    const size_t taken = std::min<size_t>(state.argsLeft, static_cast<size_t>(end - bytes));
    PassBytes(bytes, bytes + taken, out);
    ArgsFollow(state, state.argsLeft - static_cast<int>(taken));
    return bytes + taken;
}

// Takes what it can of [bytes, end), at least one byte.
const uint8_t* EncodeBytes(Utf8Encoder& state, const uint8_t* bytes, const uint8_t* end,
                           std::string& out) {
    switch (state.pass) {
    case Utf8Pass::Text: return TextBytes(state, bytes, end, out);
    case Utf8Pass::Escape: EscapeByte(state, *bytes, out); break;
    case Utf8Pass::Control: {
        const uint8_t* run = bytes;  // the parameters, in one piece
        while (run < end && *run >= 0x20 && *run <= 0x3F) ++run;
        if (run > bytes) {
            PassBytes(bytes, run, out);
            return run;
        }
        ControlByte(state, *bytes, out);
        break;
    }
    case Utf8Pass::MusicLeadIn: MusicLeadInByte(state, *bytes, out); break;
    case Utf8Pass::Music: MusicByte(state, *bytes, out); break;
    case Utf8Pass::AvatarCommand: AvatarCommandByte(state, *bytes, out); break;
    case Utf8Pass::PatternLength: PatternLengthByte(state, *bytes, out); break;
    case Utf8Pass::AvatarArgs: return ArgBytes(state, bytes, end, out);
    }
    return bytes + 1;
}

// ---- UTF-8 in ------------------------------------------------------------

void Accept(char32_t codePoint, std::string& out) {
    const int code = Cp437Code(codePoint);
    if (code >= 0) out += static_cast<char>(code);
}

// A lead byte: how many continuation bytes follow, and the least code point
// that needs them (a smaller one would be an overlong form). C0, C1 and F5
// to FF never lead.
void Lead(Utf8Decoder& state, uint8_t code, std::string& out) {
    state.left = 0;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code >= 0xC2 && code <= 0xDF) {
        state = {static_cast<char32_t>(code & 0x1F), 0x80, 1};
    } else if (code >= 0xE0 && code <= 0xEF) {
        state = {static_cast<char32_t>(code & 0x0F), 0x800, 2};
    } else if (code >= 0xF0 && code <= 0xF4) {
        state = {static_cast<char32_t>(code & 0x07), 0x10000, 3};
    }
}

// A continuation byte; a sequence broken off by any other byte is dropped
// and that byte starts afresh.
void Continue(Utf8Decoder& state, uint8_t code, std::string& out) {
    if ((code & 0xC0) != 0x80) {
        Lead(state, code, out);
        return;
    }
    state.codePoint = state.codePoint << 6 | (code & 0x3F);
    if (--state.left > 0) return;
    const char32_t c = state.codePoint;
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (c >= state.least && c <= 0x10FFFF && !surrogate) Accept(c, out);
}

}  // namespace

void Cp437ToUtf8(Utf8Encoder& state, std::string_view bytes, std::string& out) {
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (at < end) at = EncodeBytes(state, at, end, out);
}

void Utf8ToCp437(Utf8Decoder& state, const uint8_t* bytes, size_t size, std::string& out) {
    for (size_t i = 0; i < size; ++i) {
        if (state.left == 0) {
            Lead(state, bytes[i], out);
        } else {
            Continue(state, bytes[i], out);
        }
    }
}

}  // namespace posix

}  // namespace morvan
