// What a terminal sends, taken apart into the PC keyboard's keys: UTF-8
// characters (or those of a one-byte character set) become code page 437
// bytes, escape sequences become function
// and cursor keys or are dropped whole. A pure function of the bytes and
// of the pauses between them, with no terminal behind it, so that tests
// and fuzzers can drive it; any input costs constant stack and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/keyboard.h"
#include "services/utf8.h"

// How long the decoder waits for the rest of what it holds. After Esc,
// long enough for a person to type the 1 of Esc 1 (which stands for F1);
// inside a sequence or a character, long enough for a slow line.
constexpr int EscapeFollowMs = 500;
constexpr int SequenceGapMs = 100;
constexpr int ControlStringGapMs = 500;

enum class InputKind : uint8_t {
    Key,       // a key for the keyboard buffer
    Refused,   // a character the PC cannot type (no code page 437 byte, invalid UTF-8): ring the bell
    Suspend,   // Ctrl-Z: stop the program, as job control does
};

struct TerminalInput {
    InputKind Kind = InputKind::Key;
    Key Pressed;
};

// What the decoder holds between reads.
struct KeyDecoder {
    enum class State : uint8_t {
        Ground,
        Utf8,                  // inside a multi-byte character
        Escape,                // after ESC
        Csi,                   // ESC [
        LinuxFunction,         // ESC [ [ (the Linux console's F1..F5)
        Ss3,                   // ESC O
        ControlString,         // ESC ] / P / _ / ^ / X, up to BEL or ST
        ControlStringEscape,   // ESC inside a control string
    };
    State Now = State::Ground;
    bool InPaste = false;      // between the bracketed-paste markers

    // Where the locale's character set is not UTF-8 but one byte a
    // character: the character of each byte 0x80..0xFF, 0 where the
    // byte is none. Null: UTF-8.
    const char32_t* SingleByteCharset = nullptr;

    // Utf8: the character begun.
    Utf8Decoder Utf8;

    // Csi and Ss3: parameter bytes (a bounded prefix), and whether the
    // sequence has anything that makes it no key of ours.
    static constexpr size_t MaxParameters = 16;
    uint8_t Parameters[MaxParameters] = {};
    uint8_t ParameterCount = 0;
    bool Intermediates = false;
    bool Unusable = false;
};

// Decodes the bytes of one read, appending what they mean to `out`.
void DecodeBytes(KeyDecoder& decoder, const uint8_t* bytes, size_t count, std::vector<TerminalInput>& out);

// How many milliseconds without a byte make what the decoder holds
// complete as it stands; -1 when it holds nothing.
int DecoderPatienceMs(const KeyDecoder& decoder);

// No byte has come for DecoderPatienceMs: a lone Esc is the Esc key, a
// character cut short is refused, an unfinished sequence is dropped.
void DecodeQuiet(KeyDecoder& decoder, std::vector<TerminalInput>& out);
