// How long the rasteriser takes for one screen: the window draws one at
// every change and at every blink of the cursor.
#include <benchmark/benchmark.h>

#include "platform/raster/raster.h"
#include "services/display.h"

namespace {

EmulatedDisplay FullTextScreen() {
    EmulatedDisplay d;
    d.Mode = 12;
    d.Rows = 30;
    d.Palette = StandardPalette();
    // Characters run from 'A' to 'z' (65 + 57) and colours from 1 to 7, never 0; row 29, column 79
    // gets 'A' + 108 % 58 = 's' in colour 2.
    for (int row = 0; row < d.Rows; ++row)
        for (int col = 0; col < d.Cols; ++col)
            d.Cell(row, col) = TextCell{static_cast<uint8_t>('A' + (row + col) % 58), static_cast<uint8_t>(1 + row % 7)};
    d.ReadingLine = true;
    return d;
}

EmulatedDisplay GreyPicture() {
    EmulatedDisplay d;
    d.Mode = 13;
    for (int i = 0; i < 64; ++i) d.Palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    // The remainder keeps each pixel within the 64 greys set above: pixel 63 takes entry 63, pixel
    // 64 entry 0 again.
    for (size_t i = 0; i < d.Pixels.size(); ++i) d.Pixels[i] = static_cast<uint8_t>(i % 64);
    return d;
}

void Rasterise(benchmark::State& state, const EmulatedDisplay& display) {
    // Declared outside the timed loop, so that all iterations draw into the same image.
    RgbaImage image;
    for (auto _ : state) {
        RasteriseDisplay(display, true, image);
        benchmark::DoNotOptimize(image.Pixels.data());
    }
}

// The display is built as an argument, before the timed loop starts, so its filling is not
// measured.
void TextScreen640x480(benchmark::State& state) { Rasterise(state, FullTextScreen()); }
void GraphicsScreen320x200(benchmark::State& state) { Rasterise(state, GreyPicture()); }

}  // namespace

BENCHMARK(TextScreen640x480)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GraphicsScreen320x200)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
