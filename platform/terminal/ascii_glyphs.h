// Code page 437 in ASCII alone, for a terminal whose locale has no
// other characters: the nearest look-alike of each glyph.
#pragma once

#include <cstdint>

// A printable ASCII character (0x20..0x7E) for any byte: accented letters
// without their accents, lines as + - |, shades as : % #, symbols as the
// character they look most like.
char Cp437Ascii(uint8_t byte);
