/*
 * Turns an RGBA frame into a grid of symbol cells, redoing just the cell rows that a changed frame
 * row reaches. An update compares the frame with the copy kept from the last one, averages the
 * affected part down or up to 8x8 pixels a cell, has chafa draw that band, and copies glyphs and
 * colours back into the cells. The picture carries all state between calls: the frame copy, the
 * scaled pixels and one reusable canvas for each band height. A reset must come before the first
 * update, and again after the picture is freed.
 */
#include "platform/terminal/symbol_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr int CellPixels = CHAFA_SYMBOL_WIDTH_PIXELS;
static_assert(CHAFA_SYMBOL_HEIGHT_PIXELS == CellPixels, "chafa's cells are square");

// Area averaging from `from` pixels to `to` along one axis: pixel t of the
// result covers [t * from, (t + 1) * from) in units in which source pixel
// s covers [s * to, (s + 1) * to); its weights sum to `from`.
struct Tap {
    int Source = 0;
    int Weight = 0;
};

// Starts at the source pixel that contains the left edge and stops at the right edge. From 3
// pixels to 2, target 0 covers [0, 3): source 0 weighs 2 and source 1 weighs 1. Target 1 covers
// [3, 6): source 1 weighs 1 and source 2 weighs 2.
std::vector<Tap> TapsFor(int t, int from, int to) {
    std::vector<Tap> taps;
    const long begin = static_cast<long>(t) * from, end = begin + from;
    for (int s = static_cast<int>(begin / to); s < from && static_cast<long>(s) * to < end; ++s) {
        const long overlap = std::min(end, static_cast<long>(s + 1) * to) - std::max(begin, static_cast<long>(s) * to);
        if (overlap > 0) taps.push_back({s, static_cast<int>(overlap)});
    }
    return taps;
}

// The caller owns the canvas returned; FreeSymbolPicture releases those kept in Bands.
ChafaCanvas* NewBand(const SymbolPicture& picture, int rows) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, picture.Cols, rows);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, picture.TrueColor ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                                  : CHAFA_CANVAS_MODE_INDEXED_240);
    chafa_canvas_config_set_symbol_map(config, picture.Symbols);
    // Contrast and saturation boosts look at the whole image: a band
    // would be boosted by its own figures.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    // Released before the null check, so that the throw does not leak it.
    chafa_canvas_config_unref(config);
    if (canvas == nullptr) throw std::runtime_error("chafa made no canvas for the picture");
    return canvas;
}

// Target rows first..last of the scaled picture from the frame.
void Scale(SymbolPicture& picture, const uint8_t* rgba, int width, int height, int first, int last) {
    const int scaledWidth = picture.Cols * CellPixels, scaledHeight = picture.Rows * CellPixels;
    std::vector<std::vector<Tap>> across(static_cast<size_t>(scaledWidth));
    for (int x = 0; x < scaledWidth; ++x) across[static_cast<size_t>(x)] = TapsFor(x, width, scaledWidth);
    // The weights down sum to height and those across to width, so each colour sum is divided by
    // width * height. For 320x200 the largest sum is 255 * 64000 = 16320000; uint32_t suffices up
    // to about 16.8 million pixels.
    const uint32_t total = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    std::vector<uint32_t> row(static_cast<size_t>(width) * 3);
    for (int y = first; y <= last; ++y) {
        // The source rows under this row, weighted, then across.
        std::fill(row.begin(), row.end(), 0u);
        for (const Tap& down : TapsFor(y, height, scaledHeight)) {
            const uint8_t* in = rgba + static_cast<size_t>(down.Source) * static_cast<size_t>(width) * 4;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] +=
                        static_cast<uint32_t>(down.Weight) * in[static_cast<size_t>(x) * 4 + static_cast<size_t>(c)];
        }
        uint8_t* out = picture.Scaled.data() + static_cast<size_t>(y) * static_cast<size_t>(scaledWidth) * 4;
        for (int x = 0; x < scaledWidth; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (const Tap& tap : across[static_cast<size_t>(x)])
                for (int c = 0; c < 3; ++c)
                    sum[c] += static_cast<uint32_t>(tap.Weight) * row[static_cast<size_t>(tap.Source) * 3 + static_cast<size_t>(c)];
            // Adding half the divisor rounds to nearest instead of down.
            for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
            out[x * 4 + 3] = 255;
        }
    }
}

}  // namespace

void ResetSymbolPicture(SymbolPicture& picture, int cols, int rows, bool trueColor, ChafaSymbolMap* symbols) {
    // The canvases are raw pointers that nothing else releases, so they must go before the picture
    // is overwritten.
    FreeSymbolPicture(picture);
    picture = SymbolPicture{};
    // Made whole before it is kept: a shortage of memory leaves an empty
    // picture, never sizes that its buffers do not have.
    SymbolPicture fresh;
    fresh.Cols = cols;
    fresh.Rows = rows;
    fresh.TrueColor = trueColor;
    fresh.Symbols = symbols;
    fresh.Cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), SymbolCell{});
    fresh.Scaled.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows) * CellPixels * CellPixels * 4, 0);
    fresh.Bands.assign(static_cast<size_t>(rows), nullptr);
    picture = std::move(fresh);
}

void CheckRoomForChafa(size_t bytes) {
    // A trial allocation, given back at once. One cell row of 80 columns is 80 * 8 * 8 * 4 = 20480
    // bytes, so 40960 + 262144 = 303104 are tried.
    void* room = std::malloc(2 * bytes + (size_t{256} << 10));
    if (room == nullptr) throw std::bad_alloc();
    std::free(room);
}

void FreeSymbolPicture(SymbolPicture& picture) {
    for (ChafaCanvas* band : picture.Bands)
        if (band) chafa_canvas_unref(band);
    picture.Bands.clear();
    picture.Source.clear();
}

RowSpan UpdateSymbolPicture(SymbolPicture& picture, const uint8_t* rgba, int width, int height, bool whole) {
    if (picture.Cols < 1 || picture.Rows < 1 || width < 1 || height < 1) return {};
    const size_t rowBytes = static_cast<size_t>(width) * 4, size = rowBytes * static_cast<size_t>(height);
    // The frame's rows that changed since the last update.
    int first = 0, last = height - 1;
    // After a reset the kept frame is empty, so the sizes differ and every row counts as changed.
    if (!whole && picture.Source.size() == size) {
        while (first < height && std::memcmp(&picture.Source[first * rowBytes], rgba + first * rowBytes, rowBytes) == 0)
            ++first;
        // Row `first` differs from here on, so the search up from the bottom stops there at the
        // latest and needs no bound.
        if (first == height) return {};
        while (std::memcmp(&picture.Source[last * rowBytes], rgba + last * rowBytes, rowBytes) == 0) --last;
    }
    picture.Source.assign(rgba, rgba + size);
    // The scaled rows they reach, and the cell rows those lie in.
    const long scaledHeight = static_cast<long>(picture.Rows) * CellPixels;
    // Rounded down at the top and up at the bottom, so that a partly covered scaled row is
    // included. With 30 cell rows and a height of 200, frame rows 8..15 reach scaled rows 9..19,
    // hence cell rows 1..2.
    const long top = static_cast<long>(first) * scaledHeight / height;
    const long bottom = (static_cast<long>(last + 1) * scaledHeight + height - 1) / height - 1;
    RowSpan span{static_cast<int>(top / CellPixels), std::min(static_cast<int>(bottom / CellPixels), picture.Rows - 1)};
    Scale(picture, rgba, width, height, span.First * CellPixels, (span.Last + 1) * CellPixels - 1);

    const int rows = span.Last - span.First + 1;
    const int scaledWidth = picture.Cols * CellPixels;
    // chafa copies the band's pixels (4 bytes each) before it chooses symbols.
    CheckRoomForChafa(static_cast<size_t>(scaledWidth) * static_cast<size_t>(rows) * CellPixels * 4);
    // Chosen by height alone: a canvas serves any span of that many rows, wherever it lies. The
    // reference stores a new canvas in its slot; if NewBand throws, the slot stays null.
    ChafaCanvas*& band = picture.Bands[static_cast<size_t>(rows - 1)];
    if (!band) band = NewBand(picture, rows);
    chafa_canvas_draw_all_pixels(band, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                 picture.Scaled.data() + static_cast<size_t>(span.First) * CellPixels *
                                                             static_cast<size_t>(scaledWidth) * 4,
                                 scaledWidth, rows * CellPixels, scaledWidth * 4);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < picture.Cols; ++x) {
            SymbolCell& cell = picture.Cells[static_cast<size_t>(span.First + y) * static_cast<size_t>(picture.Cols) +
                                             static_cast<size_t>(x)];
            int fg = 0, bg = 0;
            chafa_canvas_get_raw_colors_at(band, x, y, &fg, &bg);
            cell.Glyph = static_cast<char32_t>(chafa_canvas_get_char_at(band, x, y));
            // chafa gives -1 for a transparent colour, which is kept as 0.
            cell.Foreground = std::max(fg, 0);
            cell.Background = std::max(bg, 0);
        }
    }
    return span;
}
