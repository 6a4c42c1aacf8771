// What a whole redraw of the picture in the terminal costs on one thread
// and on chafa's pool (one thread a core): the symbols of a terminal of
// 80x25, 160x50 and 240x75 cells, and a sixel image of 640x480 pixels.
// The terminal host draws on one thread, as a process that cannot make
// threads (an address-space or process limit) must.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <chafa.h>

#include "platform/terminal/symbol_picture.h"

namespace {

constexpr int Width = 320, Height = 200;

std::vector<uint8_t> GreyFrame() {
    std::vector<uint8_t> rgba(static_cast<size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const size_t i = (static_cast<size_t>(y) * Width + static_cast<size_t>(x)) * 4;
            rgba[i] = rgba[i + 1] = rgba[i + 2] = static_cast<uint8_t>((x * 3 + y * 5 + (x * y) % 29) & 0xFF);
            rgba[i + 3] = 255;
        }
    return rgba;
}

// state.range(0): columns (rows are a third of them, as a 4:3 picture in
// cells twice as tall as wide); range(1): chafa's threads, -1 for its pool.
void WholeSymbolPicture(benchmark::State& state) {
    const std::vector<uint8_t> frame = GreyFrame();
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                       CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
    chafa_set_n_threads(static_cast<int>(state.range(1)));
    SymbolPicture picture;
    const int cols = static_cast<int>(state.range(0));
    ResetSymbolPicture(picture, cols, cols * 5 / 16, false, symbols);
    for (auto _ : state) benchmark::DoNotOptimize(UpdateSymbolPicture(picture, frame.data(), Width, Height, true));
    FreeSymbolPicture(picture);
    chafa_symbol_map_unref(symbols);
}

void WholeSixelPicture(benchmark::State& state) {
    const std::vector<uint8_t> frame = GreyFrame();
    chafa_set_n_threads(static_cast<int>(state.range(0)));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, 64, 24);
    chafa_canvas_config_set_cell_geometry(config, 10, 20);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    for (auto _ : state) {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, frame.data(), Width, Height, Width * 4);
        GString* image = chafa_canvas_print(canvas, info);
        benchmark::DoNotOptimize(image->str);
        g_string_free(image, TRUE);
    }
    chafa_term_info_unref(info);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
}

}  // namespace

BENCHMARK(WholeSymbolPicture)
    ->ArgsProduct({{80, 160, 240}, {1, -1}})
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WholeSixelPicture)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
