// The 320x200 picture in cells of the four greys and the shading
// symbols, for a terminal of 16 colours or fewer: its other colours are
// no greys, and differ from one colour theme to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "services/display.h"

enum class ShadeColors : uint8_t {
    None,      // no colours: the symbols alone, in the terminal's own colours
    Eight,     // the 8 ANSI colours: black and light grey behind; dark grey and white in front only (bold)
    Sixteen,   // each grey in front and behind
};

// The symbols: Unicode's shades and full block, or ASCII characters of
// about as much ink for a terminal whose locale has no others.
enum class ShadeGlyphs : uint8_t { Unicode, Ascii };

// PC colours of the four greys.
constexpr uint8_t PcBlack = 0, PcDarkGrey = 8, PcLightGrey = 7, PcWhite = 15;

struct ShadedCell {
    char32_t Glyph = U' ';
    uint8_t Foreground = PcLightGrey;
    uint8_t Background = PcBlack;
};

// The display's frame buffer as cols x rows cells, row-major: each cell
// shows the mean brightness of the pixels it covers as the nearest mix
// of two neighbouring greys. In ASCII, a grey that cannot stand behind
// (with 8 colours) is not shown alone.
std::vector<ShadedCell> ShadeFrame(const EmulatedDisplay& display, int cols, int rows, ShadeColors colors,
                                   ShadeGlyphs glyphs = ShadeGlyphs::Unicode);
