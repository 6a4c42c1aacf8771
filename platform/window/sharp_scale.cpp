/*
 * Works out the scaling once as a table for each axis, so that the pixel loop needs only lookups
 * and integer blends. MakeSharpScale builds both tables, SharpSpanOf searches one for the pixels
 * that a range of source dots reaches, and SharpScaleArea fills a rectangle from the two. The
 * enlarged image between source and destination is never stored. A scale holds for one set of
 * sizes, and a change of any needs a new one.
 */
#include "platform/window/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Pixel i of `size` destination pixels samples the intermediate image of
// dots * dot pixels at its centre; the two intermediate pixels around that
// point belong to one dot, except on an edge between two.
SharpAxis MakeAxis(int dots, int dot, int size) {
    SharpAxis axis;
    axis.First.resize(static_cast<size_t>(size));
    axis.Second.resize(static_cast<size_t>(size));
    axis.Weight.resize(static_cast<size_t>(size));
    const int pixels = dots * dot;
    const double step = static_cast<double>(pixels) / size;
    for (int i = 0; i < size; ++i) {
        // The halves line up pixel centres. With 2 dots of 2 pixels taken to 5, step is 0.8 and
        // pixel 2 samples at 1.5, midway between dots 0 and 1: weight 128. Pixel 0 would fall at
        // -0.1, so the clamp holds it at 0.
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, pixels - 1.0);
        const int left = static_cast<int>(std::floor(at));
        const int right = std::min(left + 1, pixels - 1);
        const auto k = static_cast<size_t>(i);
        axis.First[k] = left / dot;
        axis.Second[k] = right / dot;
        axis.Weight[k] = axis.First[k] == axis.Second[k] ? 0 : static_cast<uint16_t>(std::lround((at - left) * 256));
    }
    return axis;
}

}  // namespace

SharpScale MakeSharpScale(int sourceWidth, int sourceHeight, int dot, int width, int height) {
    SharpScale scale;
    scale.SourceWidth = sourceWidth;
    scale.SourceHeight = sourceHeight;
    scale.Width = width;
    scale.Height = height;
    // A dot below 1 would make MakeAxis divide by zero.
    scale.X = MakeAxis(sourceWidth, std::max(1, dot), width);
    scale.Y = MakeAxis(sourceHeight, std::max(1, dot), height);
    return scale;
}

SharpSpan SharpSpanOf(const SharpAxis& axis, int from, int dots) {
    int first = -1, last = -1;
    for (size_t i = 0; i < axis.First.size(); ++i) {
        // Second counts only with a weight above 0, since otherwise nothing of it is drawn.
        const bool touches = (axis.First[i] >= from && axis.First[i] < from + dots) ||
                             (axis.Weight[i] > 0 && axis.Second[i] >= from && axis.Second[i] < from + dots);
        if (!touches) continue;
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    // First and Second never decrease along an axis, so the touched pixels form one run and its
    // two ends describe it.
    return first < 0 ? SharpSpan{} : SharpSpan{first, last - first + 1};
}

void SharpScaleArea(const RgbaImage& source, const SharpScale& scale, int x0, int y0, int w, int h,
                    std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const auto at = [&source](int x, int y) {
        return &source.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(source.Width) + static_cast<size_t>(x)) * 4];
    };
    uint8_t* to = out.data();
    for (int y = y0; y < y0 + h; ++y) {
        const auto ky = static_cast<size_t>(y);
        const int top = scale.Y.First[ky], bottom = scale.Y.Second[ky];
        const unsigned wy = scale.Y.Weight[ky];
        for (int x = x0; x < x0 + w; ++x, to += 4) {
            const auto kx = static_cast<size_t>(x);
            const int left = scale.X.First[kx], right = scale.X.Second[kx];
            const unsigned wx = scale.X.Weight[kx];
            if (wx == 0 && wy == 0) {   // inside a dot
                std::memcpy(to, at(left, top), 4);
                continue;
            }
            const uint8_t *a = at(left, top), *b = at(right, top), *c = at(left, bottom), *d = at(right, bottom);
            for (int channel = 0; channel < 4; ++channel) {
                const unsigned upper = a[channel] * (256 - wx) + b[channel] * wx;
                const unsigned lower = c[channel] * (256 - wx) + d[channel] * wx;
                // Each pair of weights sums to 256, so the total is scaled by 65536; adding 32768
                // rounds to nearest, and 255 throughout stays 255.
                to[channel] = static_cast<uint8_t>((upper * (256 - wy) + lower * wy + 32768) >> 16);
            }
        }
    }
}
