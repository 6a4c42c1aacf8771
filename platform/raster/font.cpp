#include "platform/raster/font.h"

#include <algorithm>
#include <array>

#include "services/cp437.h"

namespace {

using GlyphRows = std::array<uint8_t, GlyphHeight>;

// Characters of code page 437 that Terminus Font lacks, and the glyph of
// the font that looks the same.
struct Lookalike {
    char32_t Missing, Shown;
};
constexpr Lookalike Lookalikes[] = {
    {U'\u25BA', U'\u25B6'},   // black right-pointing pointer: triangle
    {U'\u25C4', U'\u25C0'},   // black left-pointing pointer: triangle
};

const uint8_t* ShownGlyph(char32_t c) {
    if (const uint8_t* rows = FontGlyphOf(c)) return rows;
    for (const Lookalike& l : Lookalikes)
        if (l.Missing == c) return FontGlyphOf(l.Shown);
    return nullptr;
}

std::array<GlyphRows, 256> MakeCp437Font() {
    std::array<GlyphRows, 256> font{};   // a character without a glyph shows blank
    for (size_t byte = 0; byte < font.size(); ++byte)
        if (const uint8_t* rows = ShownGlyph(Cp437Glyph(static_cast<uint8_t>(byte))))
            std::copy(rows, rows + GlyphHeight, font[byte].begin());
    return font;
}

}  // namespace

const uint8_t* FontGlyphOf(char32_t codePoint) {
    const FontGlyph* end = FontGlyphs + FontGlyphCount;
    const FontGlyph* found = std::lower_bound(
        FontGlyphs, end, codePoint, [](const FontGlyph& g, char32_t c) { return g.CodePoint < c; });
    return found != end && found->CodePoint == codePoint ? found->Rows : nullptr;
}

const uint8_t* Cp437GlyphRows(uint8_t byte) {
    static const std::array<GlyphRows, 256> font = MakeCp437Font();
    return font[byte].data();
}
