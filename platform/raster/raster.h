// The emulated display as a VGA shows it, in RGB pixels: the one
// rasteriser behind every host that draws pixels (the window, the web
// page) and behind screenshots. Plain C++, no libraries.
#pragma once

#include <cstdint>
#include <vector>

#include "services/display.h"

// An image in RGBA byte order (alpha always 255), row by row from the top.
struct RgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;   // 4 bytes a pixel
};

// The VGA's dots of each mode: 640x480 (mode 12, 80x30 cells of 8x16),
// 640x400 (mode 0, 80x25 cells of 8x16), 320x200 (mode 13).
void RasterSize(int mode, int& width, int& height);

// A 6-bit DAC level as an 8-bit one: level x 255 / 63, rounded.
uint8_t Level8(uint8_t level);

// Whether the PC shows a text cursor: always on the text screen (the
// VGA's own cursor), on the graphics screen while line input reads.
bool TextCursorShown(const EmulatedDisplay& display);

// The cursor blinks as the VGA's does: on for 8 frames, off for 8, at 70
// frames a second. Time in milliseconds from any fixed start.
constexpr uint64_t CursorBlinkMs = 8 * 1000 / 70;
constexpr bool CursorBlinkOn(uint64_t ms) { return (ms / CursorBlinkMs) % 2 == 0; }
// The next time at which the phase changes.
constexpr uint64_t NextCursorBlink(uint64_t ms) { return (ms / CursorBlinkMs + 1) * CursorBlinkMs; }

// Draws the display into `image` (resized to the mode's size). The text
// cursor, where shown, is drawn in the phase given.
void RasteriseDisplay(const EmulatedDisplay& display, bool cursorOn, RgbaImage& image);

struct PixelArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// For a blink: draws again, in an image of this same display, the cell
// under the text cursor with the cursor in the phase given, and returns
// its area. Empty when no cursor shows on the screen.
PixelArea RasteriseCursorCell(const EmulatedDisplay& display, bool cursorOn, RgbaImage& image);
