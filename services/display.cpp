#include "services/display.h"
#include "services/internal.h"

EmulatedDisplay WritableDisplay;
const EmulatedDisplay& Display = WritableDisplay;

namespace {

// The VGA's power-on DAC contents, the palette every mode starts with:
// the 16 EGA colours, a 16-step grey scale, then 9 rings of 24 hues
// (3 intensities x 3 saturations), then 8 blacks.
std::array<PaletteEntry, 256> MakeStandardPalette() {
    std::array<PaletteEntry, 256> p{};
    static const uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) p[static_cast<size_t>(i)] = {ega[i][0], ega[i][1], ega[i][2]};

    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[static_cast<size_t>(16 + i)] = {grey[i], grey[i], grey[i]};

    // Five levels per ring, lowest to highest; the hue walks
    // blue -> magenta -> red -> yellow -> green -> cyan -> blue.
    static const uint8_t rings[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Level index of (red, green, blue) for each of the 24 hues.
    static const uint8_t hue[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
        {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
        {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
        {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    size_t n = 32;
    for (const auto& ring : rings)
        for (const auto& h : hue) p[n++] = {ring[h[0]], ring[h[1]], ring[h[2]]};
    return p;   // 248..255 stay black
}

}  // namespace

const std::array<PaletteEntry, 256>& StandardPalette() {
    static const std::array<PaletteEntry, 256> palette = MakeStandardPalette();
    return palette;
}
