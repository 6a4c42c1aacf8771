// The 320x200 picture in cells of block symbols chosen by libchafa, kept
// up to date by bands of cell rows: the splash changes eight pixel rows
// a frame, and the symbols of the cells those rows do not reach stay as
// they are.
//
// The picture is first scaled, by area averaging, to chafa's own working
// size of 8x8 pixels a cell, so that chafa's scaling is the identity and
// each cell is chosen from its own pixels alone: a band drawn by itself
// gives the very cells the whole canvas would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <chafa.h>

struct SymbolCell {
    char32_t Glyph = U' ';
    int Foreground = 0;   // 0xRRGGBB in true colour, else an xterm colour number
    int Background = 0;
};

struct SymbolPicture {
    int Cols = 0, Rows = 0;
    bool TrueColor = false;
    ChafaSymbolMap* Symbols = nullptr;          // not owned
    std::vector<SymbolCell> Cells;              // Cols x Rows, row-major
    std::vector<uint8_t> Source;                // the RGBA frame as last drawn
    std::vector<uint8_t> Scaled;                // RGBA at 8x8 pixels a cell
    std::vector<ChafaCanvas*> Bands;            // [k - 1]: a canvas of k rows, made when first needed
};

// Cell rows First..Last (none when Last < First).
struct RowSpan {
    int First = 0, Last = -1;
};

// Sets the picture up for cols x rows cells; every cell is drawn anew at
// the next update.
void ResetSymbolPicture(SymbolPicture& picture, int cols, int rows, bool trueColor, ChafaSymbolMap* symbols);
void FreeSymbolPicture(SymbolPicture& picture);

// Brings the cells up to date with a width x height RGBA frame and says
// which cell rows changed; all of them when whole. Throws std::bad_alloc
// when memory runs short, the picture still sound to update or free.
RowSpan UpdateSymbolPicture(SymbolPicture& picture, const uint8_t* rgba, int width, int height, bool whole);

// GLib ends the process when an allocation fails. Before chafa is asked
// for work that allocates about `bytes`: throws std::bad_alloc unless
// twice that and some can be had now (the process is single-threaded, so
// what was free just before is free when chafa asks for it).
void CheckRoomForChafa(size_t bytes);
