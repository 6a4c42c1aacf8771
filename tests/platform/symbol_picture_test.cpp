// The picture in chafa's block symbols, brought up to date band by band.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/symbol_picture.h"

namespace {

// Compares two ways to the same cells: a picture updated after each change of the frame, and one
// reset and drawn whole from that frame. The frame is RGBA, filled band by band from a synthetic
// photo over black. The row span that UpdateSymbolPicture returns is checked too, since it says
// which cell rows a change reached. A picture is reset with its size and symbol map before its
// first update, and freed at the end.
constexpr int Width = 320, Height = 200;

// Grey with edges, gradients and noise, as a photo has them.
std::vector<uint8_t> Photo() {
    std::vector<uint8_t> rgba(static_cast<size_t>(Width) * Height * 4);
    // A fixed seed makes the noise, and so the picture, the same on each run. The multiplication
    // wraps around, which is well defined for unsigned numbers.
    uint32_t noise = 12345;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int v = (x * 255) / Width / 2 + ((x / 23 + y / 17) % 2) * 90 + static_cast<int>((noise >> 16) % 40);
            // A bright disc of radius 40 replaces the pattern in the middle, fading from 235 at
            // row 61 to 216 at row 139.
            if ((x - 160) * (x - 160) + (y - 100) * (y - 100) < 40 * 40) v = 250 - y / 4;
            const size_t i = (static_cast<size_t>(y) * Width + static_cast<size_t>(x)) * 4;
            // The clamp is needed at the right edge: gradient 127, tile 90 and noise 39 add up to
            // 256, which would wrap to 0 in a byte.
            rgba[i] = rgba[i + 1] = rgba[i + 2] = static_cast<uint8_t>(std::min(v, 255));
            rgba[i + 3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> Black() {
    std::vector<uint8_t> rgba(static_cast<size_t>(Width) * Height * 4, 0);
    // Alpha is each fourth byte, so black stays opaque rather than transparent.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// The caller owns the returned reference and gives it back with chafa_symbol_map_unref.
ChafaSymbolMap* Symbols() {
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                       CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
    return symbols;
}

// Where two pictures' cells first differ, or "".
std::string FirstDifference(const SymbolPicture& a, const SymbolPicture& b) {
    // The count and the column width come from a, so both pictures must have the same geometry.
    // With 85 columns, cell 87 is reported as "2,1", column first.
    for (size_t i = 0; i < a.Cells.size(); ++i) {
        const SymbolCell &p = a.Cells[i], &q = b.Cells[i];
        if (p.Glyph != q.Glyph || p.Foreground != q.Foreground || p.Background != q.Background)
            return "cell " + std::to_string(i % static_cast<size_t>(a.Cols)) + "," +
                   std::to_string(i / static_cast<size_t>(a.Cols));
    }
    return "";
}

struct Geometry {
    int Cols, Rows;
    bool TrueColor;
};

class SymbolPictureByBands : public testing::TestWithParam<Geometry> {};

// The splash draws eight rows a frame: after each, the cells kept up to
// date band by band are those of the whole frame drawn at once.
TEST_P(SymbolPictureByBands, EqualsTheWholeFrameDrawnAtOnceAfterEachRowOfBlocks) {
    const Geometry g = GetParam();
    ChafaSymbolMap* symbols = Symbols();
    SymbolPicture banded, whole;
    ResetSymbolPicture(banded, g.Cols, g.Rows, g.TrueColor, symbols);
    const std::vector<uint8_t> photo = Photo();
    std::vector<uint8_t> frame = Black();
    // The black frame is drawn in full first, so that the updates in the loop have earlier cells
    // to build on.
    UpdateSymbolPicture(banded, frame.data(), Width, Height, true);
    int lastRowReached = -1;
    for (int y = 0; y < Height; y += 8) {
        std::copy(photo.begin() + y * Width * 4, photo.begin() + (y + 8) * Width * 4, frame.begin() + y * Width * 4);
        const RowSpan span = UpdateSymbolPicture(banded, frame.data(), Width, Height, false);
        ASSERT_LE(span.First, span.Last) << "rows " << y;
        // With 32 cell rows, 8 x 32 / 200 is 1 in integers, so a band may touch at most 3 of them.
        // The 2 extra allow for bands that start and end inside a cell row.
        EXPECT_LE(span.Last - span.First + 1, 8 * g.Rows / Height + 2) << "a band of more rows than eight pixel rows reach";
        EXPECT_GE(span.Last, lastRowReached) << "rows " << y;
        lastRowReached = span.Last;
        // The reset comes before each full draw, so nothing from the previous band can carry over
        // into the reference picture.
        ResetSymbolPicture(whole, g.Cols, g.Rows, g.TrueColor, symbols);
        UpdateSymbolPicture(whole, frame.data(), Width, Height, true);
        ASSERT_EQ(FirstDifference(banded, whole), "") << "after rows " << y << ".." << y + 7;
    }
    EXPECT_EQ(lastRowReached, g.Rows - 1);
    FreeSymbolPicture(banded);
    FreeSymbolPicture(whole);
    chafa_symbol_map_unref(symbols);
}

INSTANTIATE_TEST_SUITE_P(Geometries, SymbolPictureByBands,
                         testing::Values(Geometry{85, 32, true}, Geometry{85, 32, false}, Geometry{107, 40, true},
                                         Geometry{37, 13, true}, Geometry{53, 20, false}),
                         [](const testing::TestParamInfo<Geometry>& param) {
                             return std::to_string(param.param.Cols) + "x" + std::to_string(param.param.Rows) +
                                    (param.param.TrueColor ? "TrueColor" : "Xterm240");
                         });

TEST(SymbolPicture, SaysWhichCellRowsChanged) {
    ChafaSymbolMap* symbols = Symbols();
    SymbolPicture picture;
    ResetSymbolPicture(picture, 80, 30, true, symbols);
    std::vector<uint8_t> frame = Photo();
    RowSpan span = UpdateSymbolPicture(picture, frame.data(), Width, Height, false);
    EXPECT_EQ(span.First, 0);
    EXPECT_EQ(span.Last, 29) << "the first update draws everything";
    span = UpdateSymbolPicture(picture, frame.data(), Width, Height, false);
    // A span whose first row lies after its last is the empty one.
    EXPECT_GT(span.First, span.Last) << "nothing changed";
    span = UpdateSymbolPicture(picture, frame.data(), Width, Height, true);
    EXPECT_EQ(span.Last - span.First, 29) << "whole";
    // Inverting a byte changes it whatever its value. Pixel row 199 falls in cell row 199 x 30 /
    // 200 = 29, the last.
    frame[static_cast<size_t>(Height - 1) * Width * 4] ^= 0xFF;   // the last row
    span = UpdateSymbolPicture(picture, frame.data(), Width, Height, false);
    EXPECT_EQ(span.First, 29);
    EXPECT_EQ(span.Last, 29);
    // The bottom pixel stays inverted, but the update before has already taken it in, so only cell
    // row 0 is reported now.
    frame[0] ^= 0xFF;
    span = UpdateSymbolPicture(picture, frame.data(), Width, Height, false);
    EXPECT_EQ(span.First, 0);
    EXPECT_EQ(span.Last, 0);
    FreeSymbolPicture(picture);
    chafa_symbol_map_unref(symbols);
}

}  // namespace
