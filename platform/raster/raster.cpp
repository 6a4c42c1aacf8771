/*
 * Turns the emulated display into RGBA pixels. RasteriseDisplay sizes the image by mode, then
 * either maps graphics bytes through the palette or draws text cell by cell with the cursor on
 * top. RasteriseCursorCell redraws a single cell and depends on an earlier RasteriseDisplay having
 * sized the image for the same display. Both convert the palette to ready pixels first and write
 * through PutRow, which checks no bounds, so the callers must keep coordinates inside the image.
 */
#include "platform/raster/raster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "platform/raster/font.h"

namespace {

// The cursor's scan lines in a 16-line cell: the VGA BIOS's underline
// (lines 13 and 14) when typing overwrites, half the cell when it inserts.
constexpr int CursorBottom = 14;
constexpr int UnderlineTop = 13;
constexpr int InsertTop = 7;
constexpr int TextScreenRows = 25;

// A pixel's four bytes, R G B A in memory order, as one value.
using Pixel = uint32_t;

Pixel PixelOf(const PaletteEntry& entry) {
    const uint8_t bytes[4] = {Level8(entry.Red), Level8(entry.Green), Level8(entry.Blue), 255};
    Pixel pixel;
    // Copying the bytes instead of shifting them into an integer keeps red first in memory
    // whatever the machine's byte order.
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

std::array<Pixel, 256> PalettePixels(const EmulatedDisplay& display) {
    std::array<Pixel, 256> pixels{};
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = PixelOf(display.Palette[i]);
    return pixels;
}

// Writes `count` pixels from x, y onwards, one row.
void PutRow(RgbaImage& image, int x, int y, const Pixel* pixels, int count) {
    // A byte offset: x 8, y 1 in an image 640 wide gives (640 + 8) * 4 = 2592.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x)) * 4;
    std::memcpy(&image.Pixels[at], pixels, static_cast<size_t>(count) * sizeof(Pixel));
}

void DrawGraphics(const EmulatedDisplay& display, RgbaImage& image) {
    const std::array<Pixel, 256> colors = PalettePixels(display);
    Pixel row[GraphicsWidth];
    for (int y = 0; y < GraphicsHeight; ++y) {
        const uint8_t* indices = &display.Pixels[static_cast<size_t>(y * GraphicsWidth)];
        for (int x = 0; x < GraphicsWidth; ++x) row[x] = colors[indices[x]];
        PutRow(image, 0, y, row, GraphicsWidth);
    }
}

// Text is always on black; the 16 text colours are the first 16 palette
// entries.
void DrawCell(const EmulatedDisplay& display, const std::array<Pixel, 256>& colors, int row, int col,
              RgbaImage& image) {
    const TextCell& cell = display.Cell(row, col);
    const uint8_t* glyph = Cp437GlyphRows(cell.Char);
    // Only the low four bits of the cell's colour count, so 0x1F draws in colour 15.
    const Pixel ink = colors[cell.Color & 15], paper = colors[0];
    Pixel dots[GlyphWidth];
    for (int y = 0; y < GlyphHeight; ++y) {
        // The mask moves from the high bit rightwards: a glyph row of 0xC0 inks dots 0 and 1.
        for (int x = 0; x < GlyphWidth; ++x) dots[x] = (glyph[y] & (0x80 >> x)) ? ink : paper;
        PutRow(image, col * GlyphWidth, row * GlyphHeight + y, dots, GlyphWidth);
    }
}

// A cursor may be shown by mode and still lie outside the grid. In 80 columns, column 80 would
// start at x 640, which is already the next pixel row.
bool CursorOnScreen(const EmulatedDisplay& display) {
    return TextCursorShown(display) && display.CursorRow >= 0 && display.CursorRow < display.Rows &&
           display.CursorCol >= 0 && display.CursorCol < display.Cols;
}

// The cursor takes the colour of the text being typed.
void DrawCursor(const EmulatedDisplay& display, const std::array<Pixel, 256>& colors, RgbaImage& image) {
    Pixel line[GlyphWidth];
    std::fill(std::begin(line), std::end(line), colors[display.Color & 15]);
    const int top = display.InsertCursor ? InsertTop : UnderlineTop;
    // Both ends are included: 7 to 14 is eight lines, 13 to 14 is two.
    for (int y = top; y <= CursorBottom; ++y)
        PutRow(image, display.CursorCol * GlyphWidth, display.CursorRow * GlyphHeight + y, line, GlyphWidth);
}

}  // namespace

void RasterSize(int mode, int& width, int& height) {
    if (mode == Mode320x200x256) {
        width = GraphicsWidth;
        height = GraphicsHeight;
    } else {
        width = MaxTextCols * GlyphWidth;
        // Any mode other than the two tested gets 25 rows, 25 * 16 = 400 lines.
        height = (mode == Mode640x480x16 ? MaxTextRows : TextScreenRows) * GlyphHeight;
    }
}

// Doubling the numerator and adding 63 before dividing by 126 rounds to nearest in integers: 32
// gives 16383 / 126 = 130, where the exact value is about 129.5. Levels above 63 count as 63, so
// the result stays within 255.
uint8_t Level8(uint8_t level) { return static_cast<uint8_t>((std::min<unsigned>(level, 63) * 255 * 2 + 63) / 126); }

bool TextCursorShown(const EmulatedDisplay& display) {
    return display.Mode == Mode80x25Text || (display.Mode == Mode640x480x16 && display.ReadingLine);
}

void RasteriseDisplay(const EmulatedDisplay& display, bool cursorOn, RgbaImage& image) {
    RasterSize(display.Mode, image.Width, image.Height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4, 0);
    if (display.Mode == Mode320x200x256) {
        DrawGraphics(display, image);
        return;
    }
    const std::array<Pixel, 256> colors = PalettePixels(display);
    // Rows and columns that would not fit the image are left out, as PutRow would write past its
    // end.
    const int rows = std::min(display.Rows, image.Height / GlyphHeight);
    const int cols = std::min(display.Cols, image.Width / GlyphWidth);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) DrawCell(display, colors, row, col, image);
    // Drawn last, since a cell paints all of its dots and would cover the cursor.
    if (cursorOn && CursorOnScreen(display)) DrawCursor(display, colors, image);
}

PixelArea RasteriseCursorCell(const EmulatedDisplay& display, bool cursorOn, RgbaImage& image) {
    if (!CursorOnScreen(display)) return PixelArea{};
    const std::array<Pixel, 256> colors = PalettePixels(display);
    // Redrawing the whole cell wipes a cursor left from the other phase, so the off phase needs
    // nothing more.
    DrawCell(display, colors, display.CursorRow, display.CursorCol, image);
    if (cursorOn) DrawCursor(display, colors, image);
    return PixelArea{display.CursorCol * GlyphWidth, display.CursorRow * GlyphHeight, GlyphWidth, GlyphHeight};
}
