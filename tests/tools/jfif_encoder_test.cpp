// The encoder of the tools: libjpeg-turbo's stream in the one layout the
// splash decoder accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/tools/reference.h"

namespace {

int16_t SplashStatusOf(const std::vector<uint8_t>& picture) { return ShowPicture(picture).Status; }

// Offsets of the DHT segments (their 0xFF bytes) in front of SOS.
std::vector<size_t> HuffmanSegmentOffsets(const std::vector<uint8_t>& jpeg) {
    std::vector<size_t> offsets;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA;
         at += 2 + size_t(jpeg[at + 2]) * 256 + jpeg[at + 3])
        if (jpeg[at + 1] == 0xC4) offsets.push_back(at);
    return offsets;
}

// The stream with its DHT segments, which follow one another, joined
// into one segment carrying all the tables (T.81 B.2.4.2 allows that).
std::vector<uint8_t> JoinHuffmanSegments(const std::vector<uint8_t>& jpeg) {
    const std::vector<size_t> offsets = HuffmanSegmentOffsets(jpeg);
    std::vector<uint8_t> tables;
    size_t end = offsets.front();
    for (size_t at : offsets) {
        const size_t length = size_t(jpeg[at + 2]) * 256 + jpeg[at + 3];
        tables.insert(tables.end(), jpeg.begin() + long(at + 4), jpeg.begin() + long(at + 2 + length));
        end = at + 2 + length;
    }
    std::vector<uint8_t> joined(jpeg.begin(), jpeg.begin() + long(offsets.front()));
    const size_t length = tables.size() + 2;
    joined.insert(joined.end(), {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length & 0xFF)});
    joined.insert(joined.end(), tables.begin(), tables.end());
    joined.insert(joined.end(), jpeg.begin() + long(end), jpeg.end());
    return joined;
}

TEST(JfifEncoder, GreyPictureHasOneTablePerSegmentInTheAcceptedOrder) {
    const std::vector<uint8_t> picture = EncodedPicture(24, 16, Content::Rings, 90);
    EXPECT_EQ(CheckSplashLayout(picture, 1), "");
    EXPECT_EQ(HuffmanSegmentOffsets(picture).size(), 2u);
    EXPECT_EQ(SplashStatusOf(picture), 0);
}

TEST(JfifEncoder, SplittingRestoresAJoinedHuffmanSegment) {
    const std::vector<uint8_t> picture = EncodedPicture(24, 16, Content::Rings, 90);
    const std::vector<uint8_t> joined = JoinHuffmanSegments(picture);
    ASSERT_EQ(HuffmanSegmentOffsets(joined).size(), 1u);
    EXPECT_NE(CheckSplashLayout(joined, 1), "");
    // The decoder reads one table per DHT segment: the AC table's Tc/Th
    // byte is then where the SOS marker should be.
    EXPECT_EQ(SplashStatusOf(joined), 6);

    EXPECT_EQ(SplitHuffmanSegments(joined), picture);
    EXPECT_EQ(SplitHuffmanSegments(picture), picture);
}

TEST(JfifEncoder, ColourPictureKeepsItsThreeComponents) {
    RawImage colour;
    colour.Width = 16;
    colour.Height = 8;
    colour.Components = 3;
    for (int i = 0; i < 16 * 8; ++i) colour.Samples.insert(colour.Samples.end(), {uint8_t(i), uint8_t(2 * i), 40});
    const std::vector<uint8_t> picture = EncodeJfif(colour, 90);
    EXPECT_EQ(CheckSplashLayout(picture, 3), "");
    EXPECT_EQ(HuffmanSegmentOffsets(picture).size(), 4u);
    EXPECT_EQ(SplashStatusOf(picture), 7);
}

TEST(JfifEncoder, LayoutCheckNamesWhatIsWrong) {
    const std::vector<uint8_t> picture = EncodedPicture(8, 8, Content::Gradient, 90);
    std::vector<uint8_t> withComment(picture.begin(), picture.begin() + 2);
    withComment.insert(withComment.end(), {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});
    withComment.insert(withComment.end(), picture.begin() + 2, picture.end());
    EXPECT_EQ(CheckSplashLayout(withComment, 1), "the first segment is not the JFIF APP0 header");
    EXPECT_EQ(CheckSplashLayout(std::vector<uint8_t>(picture.begin(), picture.end() - 2), 1),
              "the stream does not end with EOI");
    EXPECT_EQ(CheckSplashLayout(picture, 3), "the frame has another number of components");
}

// What the page makes of a picture the browser decoded: each pixel's
// luminance (T.871) on black.
TEST(GreyFromRgba, GivesTheLuminanceOfEachPixelOnBlack) {
    struct Case {
        uint8_t Rgba[4];
        uint8_t Grey;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, 255}, {{0, 0, 0, 255}, 0},     {{255, 0, 0, 255}, 76},
        {{0, 255, 0, 255}, 150},     {{0, 0, 255, 255}, 29},  {{10, 200, 30, 255}, 124},
        {{255, 255, 255, 128}, 128}, {{255, 255, 255, 0}, 0}, {{0, 255, 0, 64}, 38},
    };
    for (const Case& c : cases) {
        const RawImage grey = GreyFromRgba(c.Rgba, 1, 1);
        ASSERT_EQ(grey.Components, 1);
        EXPECT_EQ(int(grey.Samples.at(0)), int(c.Grey))
            << int(c.Rgba[0]) << "," << int(c.Rgba[1]) << "," << int(c.Rgba[2]) << " alpha " << int(c.Rgba[3]);
    }
}

// A colour picture of the full splash size, made grey and encoded, is one
// the program draws, each sample near the grey it was given.
TEST(GreyFromRgba, ColourPictureBecomesASplashTheProgramShows) {
    constexpr int Width = 320, Height = 200;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 255 / (Width - 1)), uint8_t(y * 255 / (Height - 1)), 128, 255});
    const RawImage grey = GreyFromRgba(rgba.data(), Width, Height);
    ASSERT_EQ(grey.Width, Width);
    ASSERT_EQ(grey.Height, Height);
    const std::vector<uint8_t> picture = EncodeJfif(grey, 90);
    EXPECT_EQ(CheckSplashLayout(picture, 1), "");

    const GatheredSplash shown = ShowPicture(picture);
    ASSERT_EQ(shown.Status, 0);
    ASSERT_EQ(shown.Width, Width);
    ASSERT_EQ(shown.Height, Height);
    int worst = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            worst = std::max(worst, std::abs(shown.At(x, y) - int(grey.Samples[size_t(y) * Width + size_t(x)])));
    EXPECT_LE(worst, 4);
}

}  // namespace
