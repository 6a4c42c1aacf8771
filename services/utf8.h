// UTF-8, strictly (Unicode 15, section 3.9, table 3-7): the one decoder
// for what terminals, the window's text input and file names give, and
// the encoder for what the terminal is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A decoder fed one byte at a time: the code point so far, the bytes
// still to come, and the range the next one must lie in (which rules out
// overlong forms, surrogates and code points past U+10FFFF).
struct Utf8Decoder {
    char32_t CodePoint = 0;
    uint8_t Needed = 0;
    uint8_t Low = 0x80, High = 0xBF;
};

enum class Utf8Step : uint8_t {
    Character,     // a whole character: the decoder's CodePoint
    Partial,       // the byte began or continued one
    Invalid,       // the byte is no part of any character
    Interrupted,   // the byte does not continue the character begun: that
                   // is ill-formed, once (the maximal subpart), and the
                   // byte must be taken again on its own
};

Utf8Step Utf8Take(Utf8Decoder& decoder, uint8_t byte);

// The well-formed character at text[i]: its length in bytes, and its code
// point in c; 0 where the bytes there are no character.
size_t Utf8CharacterAt(const std::string& text, size_t i, char32_t& c);

// The characters of UTF-8 text, each ill-formed part (a maximal subpart)
// as U+FFFD, the replacement character.
std::u32string DecodeUtf8(const std::string& text);
constexpr char32_t ReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);
