// Code page 437 in ASCII alone, for terminals whose locale has no more.
#include <gtest/gtest.h>

#include "services/cp437.h"
#include "platform/terminal/ascii_glyphs.h"

namespace {

// Maps all 256 bytes through Cp437Ascii and checks that each gives a printable ASCII character,
// then checks chosen characters against the ASCII sign expected of them. The second test names its
// characters by code point, so it has to find their byte first.
TEST(AsciiGlyphs, EveryByteIsPrintableAsciiAndAsciiStaysItself) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = Cp437Ascii(static_cast<uint8_t>(byte));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(c, byte);
        }
    }
}

TEST(AsciiGlyphs, EachGlyphLooksLikeItsCharacter) {
    const struct {
        char32_t Glyph;
        char Ascii;
    } cases[] = {
        {U'\u00E9', 'e'}, {U'\u00C7', 'C'}, {U'\u00FF', 'y'}, {U'\u00D1', 'N'},    // accents dropped
        {U'\u2500', '-'}, {U'\u2551', '|'}, {U'\u250C', '+'}, {U'\u256C', '+'},    // lines
        {U'\u2591', ':'}, {U'\u2592', '%'}, {U'\u2593', '#'}, {U'\u2588', '#'},    // shades and block
        {U'\u00B1', '+'}, {U'\u2265', '>'}, {U'\u00B0', 'o'}, {U'\u03C0', 'n'},    // symbols
        {U'\u2192', '>'}, {U'\u2191', '^'}, {U'\u263A', 'o'}, {U'\u00A0', ' '},
    };
    for (const auto& c : cases) {
        const int byte = Cp437FromUnicode(c.Glyph);
        int found = byte;
        // A negative result means no byte has been found yet, so bytes 1 to 31 are searched by
        // their glyph. The smiley U+263A, for instance, is byte 1 in code page 437.
        for (int b = 1; b < 0x20 && found < 0; ++b)   // the glyphs of the control codes
            if (Cp437Glyph(static_cast<uint8_t>(b)) == c.Glyph) found = b;
        ASSERT_GE(found, 0) << std::hex << uint32_t(c.Glyph);
        EXPECT_EQ(Cp437Ascii(static_cast<uint8_t>(found)), c.Ascii) << std::hex << uint32_t(c.Glyph);
    }
}

}  // namespace
