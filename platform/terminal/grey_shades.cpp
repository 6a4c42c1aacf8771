#include "platform/terminal/grey_shades.h"

#include <algorithm>
#include <cmath>

namespace {

// The greys in the VGA's 6-bit levels, darkest first.
struct Grey {
    uint8_t Color;
    double Level;
};
constexpr Grey Greys[4] = {{PcBlack, 0}, {PcDarkGrey, 21}, {PcLightGrey, 42}, {PcWhite, 63}};

// Light shade, medium shade, dark shade: a quarter, a half and three
// quarters of the cell in the foreground colour.
struct Shade {
    char32_t Glyph;
    double Cover;
};
constexpr Shade Shades[3] = {{U'\u2591', 0.25}, {U'\u2592', 0.5}, {U'\u2593', 0.75}};
constexpr Shade AsciiShades[3] = {{U'.', 0.25}, {U'+', 0.5}, {U'#', 0.75}};

// The glyph that fills a cell with the foreground colour.
char32_t Full(ShadeGlyphs glyphs) { return glyphs == ShadeGlyphs::Ascii ? U'@' : U'\u2588'; }

struct Mix {
    ShadedCell Cell;
    double Level;
};

bool Behind(ShadeColors colors, uint8_t color) {
    return colors == ShadeColors::Sixteen || color == PcBlack || color == PcLightGrey;
}

// Every grey alone, and the shades between each two neighbours with the
// one that may stand behind behind.
std::vector<Mix> Mixes(ShadeColors colors, ShadeGlyphs glyphs) {
    const Shade(&shades)[3] = glyphs == ShadeGlyphs::Ascii ? AsciiShades : Shades;
    std::vector<Mix> mixes;
    if (colors == ShadeColors::None) {
        mixes.push_back({{U' ', PcLightGrey, PcBlack}, 0});
        for (const Shade& s : shades) mixes.push_back({{s.Glyph, PcLightGrey, PcBlack}, 63 * s.Cover});
        mixes.push_back({{Full(glyphs), PcLightGrey, PcBlack}, 63});
        return mixes;
    }
    for (const Grey& g : Greys) {
        if (Behind(colors, g.Color))
            mixes.push_back({{U' ', g.Color, g.Color}, g.Level});
        else if (glyphs == ShadeGlyphs::Unicode)
            mixes.push_back({{Full(glyphs), g.Color, PcBlack}, g.Level});
        // ASCII has no glyph that fills its cell.
    }
    for (int i = 0; i + 1 < 4; ++i) {
        const bool darkBehind = Behind(colors, Greys[i].Color);
        const Grey& back = darkBehind ? Greys[i] : Greys[i + 1];
        const Grey& front = darkBehind ? Greys[i + 1] : Greys[i];
        for (const Shade& s : shades)
            mixes.push_back({{s.Glyph, front.Color, back.Color}, back.Level + s.Cover * (front.Level - back.Level)});
    }
    return mixes;
}

// Rec. 601 luma of a palette entry, in 6-bit levels.
double Brightness(const PaletteEntry& p) { return 0.299 * p.Red + 0.587 * p.Green + 0.114 * p.Blue; }

// The mean brightness of the pixels in [x0, x1) x [y0, y1).
double MeanBrightness(const EmulatedDisplay& display, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Brightness(display.Palette[display.Pixels[static_cast<size_t>(y * GraphicsWidth + x)]]);
    return sum / ((x1 - x0) * (y1 - y0));
}

const ShadedCell& Nearest(const std::vector<Mix>& mixes, double level) {
    const Mix* best = &mixes.front();
    for (const Mix& m : mixes)
        if (std::fabs(m.Level - level) < std::fabs(best->Level - level)) best = &m;
    return best->Cell;
}

// Cell i of n along a side of `size` pixels covers [first, last).
void Covered(int i, int n, int size, int& first, int& last) {
    first = std::min(i * size / n, size - 1);
    last = std::max((i + 1) * size / n, first + 1);
}

}  // namespace

std::vector<ShadedCell> ShadeFrame(const EmulatedDisplay& display, int cols, int rows, ShadeColors colors,
                                   ShadeGlyphs glyphs) {
    const std::vector<Mix> mixes = Mixes(colors, glyphs);
    std::vector<ShadedCell> cells;
    if (cols < 1 || rows < 1) return cells;
    cells.reserve(static_cast<size_t>(cols * rows));
    for (int r = 0; r < rows; ++r) {
        int y0 = 0, y1 = 0;
        Covered(r, rows, GraphicsHeight, y0, y1);
        for (int c = 0; c < cols; ++c) {
            int x0 = 0, x1 = 0;
            Covered(c, cols, GraphicsWidth, x0, x1);
            cells.push_back(Nearest(mixes, MeanBrightness(display, x0, x1, y0, y1)));
        }
    }
    return cells;
}
