// Code page 437, the PC's character set, and Unicode: what the screen
// shows for a byte, and which byte a typed character is.
#pragma once

#include <cstdint>

// The printable glyph of a byte as the PC draws it (0 shows as a blank).
char32_t Cp437Glyph(uint8_t byte);
// The byte of a typed character: ASCII as it is, 128..255 where code
// page 437 has the character, otherwise -1.
int Cp437FromUnicode(char32_t c);
