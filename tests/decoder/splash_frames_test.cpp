// The splash picture as a person would watch it: the display at every
// frame the driver presents while it draws.
#include <gtest/gtest.h>

#include "decoder/splash.h"
#include "services/display.h"
#include "tests/decoder/picture_builder.h"
#include "tests/decoder/recording_host.h"

namespace {

using SplashFramesTest = DecoderTest;

// 320 x 200 in white (sample 255: level 63) but for one dark block per
// row of blocks, at block column by.
PictureSpec WhitePicture() {
    PictureSpec picture;
    picture.Width = 320;
    picture.Height = 200;
    int32_t previous = 0;
    for (int by = 0; by < 25; ++by)
        for (int bx = 0; bx < 40; ++bx) {
            const int32_t dc = bx == by ? -1016 : 1016;   // samples 1 or 255
            picture.Blocks.push_back(DcOnly(dc - previous));
            previous = dc;
        }
    return picture;
}

TEST_F(SplashFramesTest, PictureBuildsUpRowByRowOnTheGreyRamp) {
    EXPECT_EQ(RunSplash(Picture(WhitePicture())), 0);
    const auto& frames = RecordedFrames();
    ASSERT_EQ(frames.size(), 25u);
    for (size_t r = 0; r < frames.size(); ++r) {
        const FrameSnapshot& frame = frames[r];
        EXPECT_EQ(frame.Mode, 13);
        EXPECT_EQ(frame.BeepsBefore, 1);
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry expected =
                i < 64 ? PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)}
                       : StandardPalette()[static_cast<size_t>(i)];
            ASSERT_EQ(frame.Palette[static_cast<size_t>(i)].Red, expected.Red) << "entry " << i;
            ASSERT_EQ(frame.Palette[static_cast<size_t>(i)].Green, expected.Green) << "entry " << i;
            ASSERT_EQ(frame.Palette[static_cast<size_t>(i)].Blue, expected.Blue) << "entry " << i;
        }
        // Rows of blocks 0..r drawn, the ones below still black.
        for (int y = 0; y < GraphicsHeight; ++y)
            for (int x = 0; x < GraphicsWidth; ++x) {
                const int blockRow = y / 8;
                const int level = blockRow > static_cast<int>(r) ? 0 : x / 8 == blockRow ? 0 : 63;
                ASSERT_EQ(frame.Pixels[static_cast<size_t>(y * GraphicsWidth + x)], level)
                    << "frame " << r << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(RecordedBeeps(), 2);
    EXPECT_EQ(Display.Mode, 0);
}

}  // namespace
