// The emulated display: what the program's screen operations change and
// what a host shows. One program-wide instance, owned by services/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/screen_modes.h"
constexpr int MaxTextCols = 80;
constexpr int MaxTextRows = 30;
constexpr int GraphicsWidth = PictureScreenWidth;
constexpr int GraphicsHeight = PictureScreenHeight;

// One text cell: a code page 437 byte and its foreground colour 0..15
// (the background is always black).
struct TextCell {
    uint8_t Char = ' ';
    uint8_t Color = 7;
};

struct PaletteEntry {
    uint8_t Red = 0, Green = 0, Blue = 0;   // 6-bit levels, 0..63
};

struct EmulatedDisplay {
    int Mode = Mode80x25Text;      // screen_modes.h
    int Cols = 80;                 // text cells of the current mode
    int Rows = 25;
    std::array<TextCell, MaxTextCols * MaxTextRows> Cells{};   // row-major, Cols per row
    int CursorRow = 0;             // 0-based
    int CursorCol = 0;
    bool InsertCursor = false;     // line input in insert mode: a host may show a block cursor
    bool ReadingLine = false;      // line input waits for typing at the cursor
    uint8_t Color = 7;             // foreground of later text
    std::array<uint8_t, GraphicsWidth * GraphicsHeight> Pixels{};   // mode 13 frame buffer
    std::array<PaletteEntry, 256> Palette{};
    uint32_t Generation = 0;       // increases with every change a host would show

    TextCell& Cell(int row, int col) { return Cells[static_cast<size_t>(row * Cols + col)]; }
    const TextCell& Cell(int row, int col) const { return Cells[static_cast<size_t>(row * Cols + col)]; }
};

// The display as the program has drawn it, for the hosts to show: read
// only. The services change it (services/internal.h).
extern const EmulatedDisplay& Display;

// The standard VGA palette that every mode change restores.
const std::array<PaletteEntry, 256>& StandardPalette();
