// The terminal's character set, as the locale says, as ncurses programs
// follow it: UTF-8, where every glyph of code page 437 is written as it
// is; or another set, in which a glyph is written as the locale's own
// character where it has one, else with ncurses' line drawing (the
// terminal's alternate character set, or ncurses' ASCII stand-ins), else
// as its ASCII look-alike.
#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <ncurses.h>

#include "services/cp437.h"
#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/terminal.h"
#include "services/utf8.h"

namespace {

bool Utf8 = true;
char32_t HighBytes[128];   // the locale's character of each byte 0x80..0xFF, 0 for none

// The VT100 line-drawing character (ncurses' ACS letter) of the lines
// 0xB3..0xDA, by where each line leads: single and double alike.
constexpr char Lines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

// The ACS letter of a glyph, or 0 where ncurses has none.
char AcsLetter(uint8_t byte) {
    if (byte >= 0xB3 && byte <= 0xDA) return Lines[byte - 0xB3];
    switch (byte) {
        case 0xB0: case 0xB1: case 0xB2: return 'a';   // shades: the checker board
        case 0xDB: case 0xFE: return '0';              // block, small square
        case 0x04: return '`';                         // diamond
        case 0x10: case 0x1A: return '+';              // arrows right
        case 0x11: case 0x1B: return ',';              // left
        case 0x18: case 0x1E: return '-';              // up
        case 0x19: case 0x1F: return '.';              // down
        case 0x9C: return '}';                         // pound sign
        case 0xE3: return '{';                         // pi
        case 0xF1: return 'g';                         // plus-minus
        case 0xF2: return 'z';                         // greater or equal
        case 0xF3: return 'y';                         // less or equal
        case 0xF8: return 'f';                         // degree
        case 0xF9: case 0xFA: return '~';              // bullets
        default: return 0;
    }
}

// Whether the locale has the character.
bool LocaleHas(char32_t c) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<size_t>(-1);
}

}  // namespace

void CharsetOpen() {
    Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int b = 0x80; b < 0x100; ++b) {
        const wint_t c = std::btowc(b);
        HighBytes[b - 0x80] = c == WEOF ? 0 : static_cast<char32_t>(c);
    }
}

bool Utf8Charset() { return Utf8; }

const char32_t* SingleByteCharset() { return Utf8 || MB_CUR_MAX > 1 ? nullptr : HighBytes; }

void SetCellGlyph(cchar_t& cell, uint8_t byte, attr_t attributes, int pair) {
    const char32_t glyph = Cp437Glyph(byte);
    wchar_t shown[2] = {static_cast<wchar_t>(glyph), 0};
    if (!Utf8 && !LocaleHas(glyph)) {
        if (const char letter = AcsLetter(byte)) {
            // ncurses' wide line drawing: the character and the attribute
            // (A_ALTCHARSET) that show it on this terminal.
            attr_t acsAttributes = 0;
            short unusedPair = 0;
            getcchar(NCURSES_WACS(letter), shown, &acsAttributes, &unusedPair, nullptr);
            setcchar(&cell, shown, attributes | acsAttributes, 0, &pair);
            return;
        }
        shown[0] = static_cast<wchar_t>(Cp437Ascii(byte));
    }
    setcchar(&cell, shown, attributes, 0, &pair);
}

void AppendGlyph(std::string& out, uint8_t byte) {
    const char32_t glyph = Cp437Glyph(byte);
    if (Utf8) {
        AppendUtf8(out, glyph);
        return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
    if (length == static_cast<size_t>(-1))
        out += Cp437Ascii(byte);
    else
        out.append(bytes, length);
}
