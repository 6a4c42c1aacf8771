// The 8x16 character generator of the emulated VGA: glyphs of a console
// font (generated at build time from Terminus Font, see TERMINUS-OFL.txt),
// looked up for code page 437 through the font's Unicode table.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int GlyphWidth = 8;
constexpr int GlyphHeight = 16;

// One glyph: rows top to bottom, the leftmost dot in the high bit.
struct FontGlyph {
    char32_t CodePoint;
    uint8_t Rows[GlyphHeight];
};

// Every glyph of the font, sorted by code point (generated).
extern const FontGlyph FontGlyphs[];
extern const size_t FontGlyphCount;

// The glyph that shows a code page 437 byte.
const uint8_t* Cp437GlyphRows(uint8_t byte);

// The font's own glyph of a code point, or nullptr when it has none.
const uint8_t* FontGlyphOf(char32_t codePoint);
