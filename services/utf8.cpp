/*
 * Converts between UTF-8 bytes and code points. Utf8Take alone holds the decoding rules;
 * Utf8CharacterAt and DecodeUtf8 each feed it from a fresh decoder, the first giving up at an
 * ill-formed part, the second writing a replacement character and going on. AppendUtf8 encodes
 * without a decoder.
 */
#include "services/utf8.h"

Utf8Step Utf8Take(Utf8Decoder& d, uint8_t b) {
    if (d.Needed == 0) {
        d.Low = 0x80;
        d.High = 0xBF;
        if (b < 0x80) {
            d.CodePoint = b;
            return Utf8Step::Character;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            d.Needed = 1;
            d.CodePoint = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            d.Needed = 2;
            d.CodePoint = b & 0x0Fu;
            // The second byte alone is narrowed: E0 80 would begin an overlong form, and ED A0 the
            // surrogates at U+D800.
            if (b == 0xE0) d.Low = 0xA0;
            if (b == 0xED) d.High = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            d.Needed = 3;
            d.CodePoint = b & 0x07u;
            if (b == 0xF0) d.Low = 0x90;
            if (b == 0xF4) d.High = 0x8F;
        } else {
            return Utf8Step::Invalid;   // a stray continuation byte, or one that UTF-8 never uses
        }
        return Utf8Step::Partial;
    }
    if (b < d.Low || b > d.High) {
        // Back to the start state, so that the same byte can be read as a first byte; otherwise
        // DecodeUtf8, which does not advance here, would loop for ever.
        d.Needed = 0;
        return Utf8Step::Interrupted;
    }
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    d.CodePoint = (d.CodePoint << 6) | (b & 0x3Fu);
    d.Low = 0x80;
    d.High = 0xBF;
    return --d.Needed == 0 ? Utf8Step::Character : Utf8Step::Partial;
}

size_t Utf8CharacterAt(const std::string& text, size_t i, char32_t& c) {
    Utf8Decoder decoder;
    for (size_t k = i; k < text.size(); ++k) {
        switch (Utf8Take(decoder, static_cast<uint8_t>(text[k]))) {
            // c is written only here, so a result of 0 leaves it untouched.
            case Utf8Step::Character: c = decoder.CodePoint; return k + 1 - i;
            case Utf8Step::Partial: break;
            case Utf8Step::Invalid: case Utf8Step::Interrupted: return 0;
        }
    }
    return 0;   // cut short by the end of the text
}

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    Utf8Decoder decoder;
    for (size_t i = 0; i < text.size();) {
        switch (Utf8Take(decoder, static_cast<uint8_t>(text[i]))) {
            case Utf8Step::Character: out += decoder.CodePoint; ++i; break;
            case Utf8Step::Partial: ++i; break;
            case Utf8Step::Invalid: out += ReplacementCharacter; ++i; break;
            case Utf8Step::Interrupted: out += ReplacementCharacter; break;   // the byte again, on its own
        }
    }
    // A text ending in E2 82 gets one replacement for both bytes.
    if (decoder.Needed > 0) out += ReplacementCharacter;   // cut short by the end
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives E2, 82, AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
