// Code page 437, the PC's character set, and the Unicode characters that
// show it in a terminal.
#pragma once

#include <cstdint>
#include <string>

// The printable glyph of a byte as the PC draws it (0 shows as a blank).
char32_t Cp437Glyph(uint8_t byte);

// The byte of a typed character: ASCII as it is, 128..255 where code
// page 437 has the character, otherwise -1.
int Cp437FromUnicode(char32_t c);

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);
