// Sharp scaling for the window's fit mode: dots stay sharp, only the
// edges between them are blended, and a changed dot's pixels are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/window/sharp_scale.h"

namespace {

// An image whose every pixel has its own colour.
RgbaImage Numbered(int width, int height) {
    // Four bytes a pixel, rows packed without padding; PixelAt and the offsets in the tests rely
    // on that.
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.Pixels[static_cast<size_t>((y * width + x) * 4)];
            // The casts keep the low byte, so x = 37 gives 259 - 256 = 3. Neighbouring dots still
            // differ, by 7 in red across and by 13 in green down, so a sample taken one dot off is
            // noticed.
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>((x + y) * 3);
            p[3] = 255;
        }
    return image;
}

// Points into the image, so it is valid only while the image's samples stay in place. Nothing
// checks x and y here; callers pass places inside the image.
const uint8_t* PixelAt(const RgbaImage& image, int x, int y) {
    return &image.Pixels[static_cast<size_t>((y * image.Width + x) * 4)];
}

// With 640x400 pixels for 320x200 dots no pixel straddles an edge. Integer division names the dot
// each pixel must copy: x = 4 and x = 5 both show dot 2.
TEST(SharpScale, AWholeNumberOfPixelsADotIsNearestNeighbourExactly) {
    const RgbaImage image = Numbered(320, 200);
    const SharpScale scale = MakeSharpScale(320, 200, 2, 640, 400);
    std::vector<uint8_t> out;
    SharpScaleArea(image, scale, 0, 0, 640, 400, out);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(std::memcmp(&out[static_cast<size_t>((y * 640 + x) * 4)], PixelAt(image, x / 2, y / 2), 4), 0)
                << x << "," << y;
}

TEST(SharpScale, OnlyTheEdgesBetweenDotsAreBlendedAndBetweenTheirColours) {
    // The 320x200 screen at 2 pixels a dot, taken on to 933x583 (a
    // 1000x700 window, 1.46 pixels for each of the 640x400): on each edge
    // between two dots a run of at most 2 blended pixels, every other
    // pixel a dot's own colour.
    const RgbaImage image = Numbered(320, 200);
    const SharpScale scale = MakeSharpScale(320, 200, 2, 933, 583);
    for (const auto& [axis, dots] : {std::pair{&scale.X, 320}, std::pair{&scale.Y, 200}}) {
        int runs = 0, longest = 0;
        // A weight of 0 marks a pixel that shows its First dot alone and ends the run; any other
        // weight is a blend of First and Second.
        for (size_t i = 0, run = 0; i < axis->Weight.size(); ++i) {
            if (axis->Weight[i] == 0) {
                run = 0;
                continue;
            }
            // Blended pixels belong to the same edge only while First stays the same. Without this
            // comparison, two edges with no plain pixel between them would count as one long run.
            const bool sameEdge = run > 0 && axis->First[i] == axis->First[i - 1];
            run = sameEdge ? run + 1 : 1;
            runs += !sameEdge;
            longest = std::max(longest, static_cast<int>(run));
        }
        // 320 dots have 319 edges between them, so each edge must have its own blended run and the
        // picture's outer borders none.
        EXPECT_EQ(runs, dots - 1);
        EXPECT_LE(longest, 2);
        EXPECT_EQ(axis->First.front(), 0);
        EXPECT_EQ(axis->Second.back(), dots - 1);
        for (size_t i = 0; i < axis->First.size(); ++i) {
            // A pixel mixes a dot with itself or with its right or lower neighbour, never with one
            // further off. Together with the order check below, this keeps the dots in sequence
            // along the axis.
            ASSERT_TRUE(axis->Second[i] == axis->First[i] || axis->Second[i] == axis->First[i] + 1) << i;
            if (i > 0) {
                ASSERT_GE(axis->First[i], axis->First[i - 1]) << i;
            }
        }
    }
    std::vector<uint8_t> out;
    SharpScaleArea(image, scale, 0, 0, 933, 583, out);
    for (int y = 0; y < 583; ++y)
        for (int x = 0; x < 933; ++x) {
            const size_t kx = static_cast<size_t>(x), ky = static_cast<size_t>(y);
            const uint8_t* got = &out[(ky * 933 + kx) * 4];
            // The up to four dots that can contribute to this pixel: First and Second across,
            // combined with First and Second down. A weighted mean cannot leave the range of its
            // inputs, so each channel has to lie between the lowest and highest of the four.
            const uint8_t* corners[4] = {PixelAt(image, scale.X.First[kx], scale.Y.First[ky]),
                                         PixelAt(image, scale.X.Second[kx], scale.Y.First[ky]),
                                         PixelAt(image, scale.X.First[kx], scale.Y.Second[ky]),
                                         PixelAt(image, scale.X.Second[kx], scale.Y.Second[ky])};
            for (int c = 0; c < 4; ++c) {
                uint8_t low = 255, high = 0;
                for (const uint8_t* p : corners) {
                    low = std::min(low, p[c]);
                    high = std::max(high, p[c]);
                }
                ASSERT_TRUE(got[c] >= low && got[c] <= high) << x << "," << y << " channel " << c;
            }
            // With no blending on either axis the range check is not enough: the pixel must equal
            // the First/First dot in all four bytes.
            if (scale.X.Weight[kx] == 0 && scale.Y.Weight[ky] == 0) {
                ASSERT_EQ(std::memcmp(got, corners[0], 4), 0) << x << "," << y;
            }
        }
}

TEST(SharpScale, AnAreaDrawnAloneIsWhatTheWholeGivesAndItsSpanHoldsAllItReaches) {
    const RgbaImage image = Numbered(640, 480);
    const SharpScale scale = MakeSharpScale(640, 480, 1, 933, 700);
    std::vector<uint8_t> whole, part;
    SharpScaleArea(image, scale, 0, 0, 933, 700, whole);
    // The dots of one text cell, 8x16 at column 10, row 3.
    const SharpSpan across = SharpSpanOf(scale.X, 80, 8), down = SharpSpanOf(scale.Y, 48, 16);
    // An empty span would let the row comparison below pass without comparing anything.
    ASSERT_GT(across.Count, 0);
    ASSERT_GT(down.Count, 0);
    // The part is packed to its own width, so its rows are across.Count pixels apart while those
    // of the whole are 933 apart.
    SharpScaleArea(image, scale, across.First, down.First, across.Count, down.Count, part);
    for (int y = 0; y < down.Count; ++y)
        EXPECT_EQ(std::memcmp(&part[static_cast<size_t>(y * across.Count * 4)],
                              &whole[static_cast<size_t>(((down.First + y) * 933 + across.First) * 4)],
                              static_cast<size_t>(across.Count * 4)),
                  0)
            << "row " << y;
    // Every pixel outside the span shows none of those dots.
    for (int x = 0; x < 933; ++x) {
        const size_t k = static_cast<size_t>(x);
        // Second counts only where its weight is above 0, as otherwise it adds nothing to the
        // pixel. A pixel blending dots 79 and 80 therefore reaches the cell, though its First lies
        // outside 80..87.
        const bool reaches = (scale.X.First[k] >= 80 && scale.X.First[k] < 88) ||
                             (scale.X.Weight[k] > 0 && scale.X.Second[k] >= 80 && scale.X.Second[k] < 88);
        // Equality checks both directions: a span too narrow would leave stale pixels when a cell
        // changes, and one too wide would redraw pixels that show none of it.
        EXPECT_EQ(reaches, x >= across.First && x < across.First + across.Count) << x;
    }
    // A range of no dots must give a span of no pixels.
    EXPECT_EQ(SharpSpanOf(scale.X, 0, 0).Count, 0);
}

}  // namespace
