// Sharp scaling to any size, as emulators' "sharp" scalers do it: each
// dot of an image is first made a square of a whole number of pixels
// (nearest neighbour, the largest whole size that fits), then that image
// is taken to the size wanted with one linear step, so that only the
// pixels on the edges between dots are blended and the rest stay sharp.
// Plain C++, for the window's fit mode.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"

// One axis: for each pixel of the destination, the source dot it shows,
// the next one, and how much of the next (0..256).
struct SharpAxis {
    std::vector<int32_t> First;
    std::vector<int32_t> Second;
    std::vector<uint16_t> Weight;
};

struct SharpScale {
    int SourceWidth = 0, SourceHeight = 0;
    int Width = 0, Height = 0;   // of the destination
    SharpAxis X, Y;
};

// Scaling of a source of sourceWidth x sourceHeight dots, each dot first
// `dot` x `dot` pixels, to width x height pixels.
SharpScale MakeSharpScale(int sourceWidth, int sourceHeight, int dot, int width, int height);

// The destination pixels [first, first + count) of one axis that show
// something of source dots [from, from + dots): the span to draw again
// when those dots change. Count 0 when none.
struct SharpSpan {
    int First = 0, Count = 0;
};
SharpSpan SharpSpanOf(const SharpAxis& axis, int from, int dots);

// The destination's pixels x0..x0+w-1, y0..y0+h-1 from `source` (of the
// scale's source size), row by row into `out` (RGBA, w x h).
void SharpScaleArea(const RgbaImage& source, const SharpScale& scale, int x0, int y0, int w, int h,
                    std::vector<uint8_t>& out);
