#include "platform/raster/raster.h"

#include <algorithm>

#include "platform/raster/font.h"

namespace {

// The cursor's scan lines in a 16-line cell: the VGA BIOS's underline
// (lines 13 and 14) when typing overwrites, half the cell when it inserts.
constexpr int CursorBottom = 14;
constexpr int UnderlineTop = 13;
constexpr int InsertTop = 7;
constexpr int TextScreenRows = 25;

struct Rgb {
    uint8_t Red, Green, Blue;
};

Rgb ColorOf(const PaletteEntry& entry) { return {Level8(entry.Red), Level8(entry.Green), Level8(entry.Blue)}; }

void Put(RgbaImage& image, int x, int y, Rgb color) {
    uint8_t* p = &image.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x)) * 4];
    p[0] = color.Red;
    p[1] = color.Green;
    p[2] = color.Blue;
    p[3] = 255;
}

void DrawGraphics(const EmulatedDisplay& display, RgbaImage& image) {
    for (int y = 0; y < GraphicsHeight; ++y)
        for (int x = 0; x < GraphicsWidth; ++x)
            Put(image, x, y, ColorOf(display.Palette[display.Pixels[static_cast<size_t>(y * GraphicsWidth + x)]]));
}

// Text is always on black; the 16 text colours are the first 16 palette
// entries.
void DrawCell(const EmulatedDisplay& display, int row, int col, RgbaImage& image) {
    const TextCell& cell = display.Cell(row, col);
    const uint8_t* glyph = Cp437GlyphRows(cell.Char);
    const Rgb ink = ColorOf(display.Palette[cell.Color & 15]);
    const Rgb paper = ColorOf(display.Palette[0]);
    for (int y = 0; y < GlyphHeight; ++y)
        for (int x = 0; x < GlyphWidth; ++x)
            Put(image, col * GlyphWidth + x, row * GlyphHeight + y, (glyph[y] & (0x80 >> x)) ? ink : paper);
}

// The cursor takes the colour of the text being typed.
void DrawCursor(const EmulatedDisplay& display, RgbaImage& image) {
    if (display.CursorRow < 0 || display.CursorRow >= display.Rows || display.CursorCol < 0 ||
        display.CursorCol >= display.Cols)
        return;
    const Rgb ink = ColorOf(display.Palette[display.Color & 15]);
    const int top = display.InsertCursor ? InsertTop : UnderlineTop;
    for (int y = top; y <= CursorBottom; ++y)
        for (int x = 0; x < GlyphWidth; ++x)
            Put(image, display.CursorCol * GlyphWidth + x, display.CursorRow * GlyphHeight + y, ink);
}

}  // namespace

void RasterSize(int mode, int& width, int& height) {
    if (mode == 13) {
        width = GraphicsWidth;
        height = GraphicsHeight;
    } else {
        width = MaxTextCols * GlyphWidth;
        height = (mode == 12 ? MaxTextRows : TextScreenRows) * GlyphHeight;
    }
}

uint8_t Level8(uint8_t level) { return static_cast<uint8_t>((std::min<unsigned>(level, 63) * 255 * 2 + 63) / 126); }

bool TextCursorShown(const EmulatedDisplay& display) {
    return display.Mode == 0 || (display.Mode == 12 && display.ReadingLine);
}

void RasteriseDisplay(const EmulatedDisplay& display, bool cursorOn, RgbaImage& image) {
    RasterSize(display.Mode, image.Width, image.Height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4, 0);
    if (display.Mode == 13) {
        DrawGraphics(display, image);
        return;
    }
    const int rows = std::min(display.Rows, image.Height / GlyphHeight);
    const int cols = std::min(display.Cols, image.Width / GlyphWidth);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) DrawCell(display, row, col, image);
    if (cursorOn && TextCursorShown(display)) DrawCursor(display, image);
}
