// The splash driver through the services: what the emulated display
// shows, the beeps, the blocks decoded and the EOI check.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/splash.h"
#include "decoder/state.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"

namespace {

class SplashTest : public DecoderTest {
protected:
    void SetUp() override {
        DecoderTest::SetUp();
        ScriptKeepsLastFrame();
    }
    // Runs the picture with every block's samples gathered in record_.
    int16_t Run(const Bytes& bytes) {
        record_ = RunSplashGathering(bytes);
        return record_.Status;
    }
    // The grey level shown at (x, y) of the picture last drawn.
    static int Level(int x, int y) { return ScriptedLastFrame().Pixels[static_cast<size_t>(y * GraphicsWidth + x)]; }
    int32_t Recorded(int x, int y) const { return record_.At(x, y); }
    GatheredSplash record_;
};

// Blocks whose dequantised DC values are the given ones (quantiser 1).
std::vector<ZigZagBlock> DcBlocks(const std::vector<int32_t>& values) {
    std::vector<ZigZagBlock> blocks;
    int32_t previous = 0;
    for (int32_t value : values) {
        blocks.push_back(DcOnly(value - previous));
        previous = value;
    }
    return blocks;
}

// A picture of w x h whose every block has the dequantised DC value dc
// (samples 128 + dc / 8).
PictureSpec Flat(uint16_t w, uint16_t h, int32_t dc) {
    PictureSpec picture;
    picture.Width = w;
    picture.Height = h;
    const size_t count = static_cast<size_t>((w + 7) / 8) * static_cast<size_t>((h + 7) / 8);
    picture.Blocks.assign(count, DcOnly(0));
    if (count > 0) picture.Blocks[0] = DcOnly(dc);
    return picture;
}

TEST_F(SplashTest, FullScreenPictureIsDrawnBlockByBlockAndTheTextScreenReturns) {
    PictureSpec picture;
    picture.Width = 320;
    picture.Height = 200;
    // Each block a different grey: its DC value follows the block's place.
    // A DC value of 8 n gives samples 128 + n.
    std::vector<int32_t> values;
    for (int by = 0; by < 25; ++by)
        for (int bx = 0; bx < 40; ++bx) values.push_back((bx * 3 - by * 2) * 8);
    picture.Blocks = DcBlocks(values);
    EXPECT_EQ(Run(Picture(picture)), 0);
    EXPECT_EQ(record_.BlockCount, 1000);
    EXPECT_EQ(record_.Width, 320);
    EXPECT_EQ(record_.Height, 200);
    EXPECT_EQ(ScriptedBeeps(), 2);
    EXPECT_EQ(ScriptedFrames(), 25);   // one per row of blocks
    EXPECT_EQ(Display.Mode, 0);
    EXPECT_EQ(Display.Cols, 80);
    EXPECT_EQ(Display.Rows, 25);
    for (int by = 0; by < 25; ++by)
        for (int bx = 0; bx < 40; ++bx) {
            const int32_t sample = 128 + values[static_cast<size_t>(by * 40 + bx)] / 8;
            const int level = sample < 0 ? 0 : sample > 255 ? 63 : sample / 4;
            ASSERT_EQ(Recorded(bx * 8 + 5, by * 8 + 2), sample) << bx << "," << by;
            ASSERT_EQ(Level(bx * 8 + 5, by * 8 + 2), level) << bx << "," << by;
        }
}

TEST_F(SplashTest, SamplesShowAsAQuarterLimitedToTheRamp) {
    // Samples 255, 3, 4, -10 (from 128 - 137.5, halves to even), 378, 252, 0.
    PictureSpec picture;
    picture.Width = 56;
    picture.Height = 8;
    picture.Quant[0] = 4;
    const std::vector<int32_t> dcs = {1016, -1000, -992, -1100, 2000, 992, -1024};
    std::vector<int32_t> quantised;
    for (int32_t dc : dcs) quantised.push_back(dc / 4);
    picture.Blocks = DcBlocks(quantised);
    EXPECT_EQ(Run(Picture(picture)), 0);
    const int32_t samples[7] = {255, 3, 4, -10, 378, 252, 0};
    const int levels[7] = {63, 0, 1, 0, 63, 63, 0};
    for (int b = 0; b < 7; ++b)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(Recorded(b * 8 + x, y), samples[b]) << "block " << b;
                ASSERT_EQ(Level(b * 8 + x, y), levels[b]) << "block " << b;
            }
}

TEST_F(SplashTest, EveryPixelIsItsOwnSampleOverFourLimitedToTheRamp) {
    // Blocks whose samples differ from place to place, from far below 0
    // to far above 255: a pixel drawn from another place of its block, or
    // a level not limited, shows.
    PictureSpec picture;
    picture.Width = 320;
    picture.Height = 200;
    picture.Quant = Filled(255);
    std::mt19937 random(16);
    for (int b = 0; b < 1000; ++b) {
        ZigZagBlock block{};
        const int count = static_cast<int>(random() % 64);
        for (int i = 0; i < count; ++i)
            block[1 + random() % 63] = static_cast<int32_t>(random() % 2047) - 1023;
        block[0] = static_cast<int32_t>(random() % 31) - 15;
        picture.Blocks.push_back(block);
    }
    EXPECT_EQ(Run(Picture(picture)), 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int32_t quarter = Recorded(x, y) / 4;
            ASSERT_EQ(Level(x, y), std::min(std::max(quarter, 0), 63)) << x << ", " << y << ": " << Recorded(x, y);
        }
}

TEST_F(SplashTest, NegativeSampleIsTruncatedTowardZeroBeforeLimiting) {
    // A sample of -3 divides to 0 (not -1), one of 7 to 1: both then in range.
    PictureSpec picture;
    picture.Width = 16;
    picture.Height = 8;
    picture.Blocks = DcBlocks({-1048, -968});   // 128 - 131 = -3, 128 - 121 = 7
    EXPECT_EQ(Run(Picture(picture)), 0);
    EXPECT_EQ(Recorded(0, 0), -3);
    EXPECT_EQ(Level(0, 0), 0);
    EXPECT_EQ(Recorded(8, 0), 7);
    EXPECT_EQ(Level(8, 0), 1);
}

TEST_F(SplashTest, SmallPictureDrawsWholeEdgeBlocksAndLeavesTheRestBlack) {
    EXPECT_EQ(Run(Picture(Flat(100, 50, 800))), 0);   // samples 228, level 57
    EXPECT_EQ(record_.BlockCount, 13 * 7);
    EXPECT_EQ(record_.Width, 104);
    EXPECT_EQ(record_.Height, 56);
    for (int y = 0; y < GraphicsHeight; ++y)
        for (int x = 0; x < GraphicsWidth; ++x)
            ASSERT_EQ(Level(x, y), x < 104 && y < 56 ? 57 : 0) << x << "," << y;
}

TEST_F(SplashTest, LargePictureIsDecodedWholeAndShowsItsTopLeft) {
    EXPECT_EQ(Run(Picture(Flat(640, 480, 800))), 0);
    EXPECT_EQ(record_.BlockCount, 80 * 60);
    EXPECT_EQ(record_.Width, 640);
    EXPECT_EQ(Recorded(639, 479), 228);
    EXPECT_EQ(Level(319, 199), 57);
    // Rows of blocks below the screen draw nothing and are no frames.
    EXPECT_EQ(ScriptedFrames(), 25);
}

TEST_F(SplashTest, ZeroSizeRunsTheDisplayPhaseWithoutBlocks) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 8}, {8, 0}, {0, 0}}) {
        ResetDecoder();
        LoadScript({});
        const PictureSpec picture = Flat(w, h, 0);
        EXPECT_EQ(Run(Join({Headers(picture), Eoi()})), 0) << w << "x" << h;
        EXPECT_EQ(ScriptedBeeps(), 2);
        EXPECT_EQ(record_.BlockCount, 0);
        EXPECT_EQ(record_.Width, 0);
        EXPECT_EQ(record_.Height, 0);
        EXPECT_EQ(Display.Mode, 0);
    }
}

TEST_F(SplashTest, SizesOf0x8000AndAboveDecodeNoBlock) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0x8000, 8}, {8, 0x8000}, {0xFFFF, 0xFFFF}, {0x8001, 16}}) {
        ResetDecoder();
        LoadScript({});
        PictureSpec picture;
        picture.Width = w;
        picture.Height = h;
        EXPECT_EQ(Run(Join({Headers(picture), Eoi()})), 0) << w << "x" << h;
        EXPECT_EQ(record_.BlockCount, 0);
        EXPECT_EQ(ScriptedBeeps(), 2);
    }
}

TEST_F(SplashTest, WidthsNearTheSixteenBitLimitEndAfterTheirBlocks) {
    // A 16-bit block origin would wrap from 32760 to -32768 for these.
    for (uint16_t w = 32760; w <= 32767; ++w) {
        ResetDecoder();
        const PictureSpec picture = Flat(w, 8, 8);
        EXPECT_EQ(Run(Picture(picture)), 0) << w;
        EXPECT_EQ(record_.BlockCount, w == 32760 ? 4095 : 4096) << w;
        EXPECT_EQ(record_.Width, w == 32760 ? 32760 : 32768) << w;
        EXPECT_EQ(Recorded(record_.Width - 1, 7), 129) << w;
    }
}

TEST_F(SplashTest, HeightsNearTheSixteenBitLimitEndAfterTheirBlocks) {
    const PictureSpec picture = Flat(8, 32767, 8);
    EXPECT_EQ(Run(Picture(picture)), 0);
    EXPECT_EQ(record_.BlockCount, 4096);
    EXPECT_EQ(record_.Height, 32768);
}

TEST_F(SplashTest, OnlyTableZeroIsUsedWhateverTheHeadersSelect) {
    // The frame selects quantisation table 1 and the scan Huffman tables 1;
    // tables 1 are defined with other values (and a DC table that would
    // give other sizes) but the picture decodes with tables 0.
    HuffmanSpec otherDc;
    otherDc.Counts[0] = 2;
    otherDc.Symbols = {5, 6};
    const ZigZagBlock block = DcOnly(50);
    const Bytes file = Join({Soi(), JfifApp0(), Dqt({{0, Filled(2)}, {1, Filled(9)}}),
                             Sof(0xC0, 8, 8, {{1, 0x11, 1}}), Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc()),
                             Dht(0x01, otherDc), Dht(0x11, otherDc), Sos({{1, 0x11}}),
                             ScanWriter().Block(block).Finish(), Eoi()});
    EXPECT_EQ(Run(file), 0);
    EXPECT_EQ(Recorded(0, 0), 140);   // DC 100: 12.4999... + 128; with table 1, DC 450
    EXPECT_EQ(Recorded(7, 7), 140);
}

TEST_F(SplashTest, OnlyTableOneDefinedLeavesEverySampleMidGrey) {
    PictureSpec picture = Flat(16, 16, 0);
    picture.Blocks = {DcOnly(40), DcOnly(-80), DcOnly(3), DcOnly(0)};
    picture.Blocks[2][5] = 7;
    Bytes file = Picture(picture);
    // The same picture with its DQT segment naming table 1.
    const Bytes dqt0 = Dqt({{0, picture.Quant}});
    const Bytes head = Join({Soi(), JfifApp0()});
    ASSERT_EQ(file[head.size() + 4], 0x00);
    file[head.size() + 4] = 0x01;
    EXPECT_EQ(Run(file), 0);
    for (int32_t sample : record_.Samples) ASSERT_EQ(sample, 128);
}

TEST_F(SplashTest, RestartIntervalChangesNothingInTheDecoding) {
    PictureSpec picture;
    picture.Width = 16;
    picture.Height = 8;
    picture.Blocks = DcBlocks({400, -240});
    picture.Blocks[1][3] = -9;
    EXPECT_EQ(Run(Picture(picture)), 0);
    const std::vector<int32_t> without = record_.Samples;
    EXPECT_EQ(Decoder.FrameHeader.RestartInterval, 0);

    ResetDecoder();
    const Bytes withDri = Join({Cut(Headers(picture), Headers(picture).size() - Sos().size()), Dri(1), Sos(),
                                ScanData(picture), Eoi()});
    EXPECT_EQ(Run(withDri), 0);
    EXPECT_EQ(Decoder.FrameHeader.RestartInterval, 1);
    EXPECT_EQ(record_.Samples, without);
}

TEST_F(SplashTest, EoiIsCheckedRightBehindTheLastByteThatGaveABit) {
    // The last data byte holds bits and fill; the last one is a stuffed
    // 0xFF; the data ends exactly on a byte boundary: each time EOI is
    // found where it stands.
    PictureSpec flat = Flat(8, 8, 0);
    PictureSpec stuffed = Flat(8, 8, 0);
    // The value 1023 at position 63 (no EOB behind it) ends the data in ten
    // 1-bits: the last byte is 0xFF and gets its stuffed zero.
    stuffed.Blocks[0][63] = 1023;
    // Four blocks of DC 0 and EOB are 24 bits: no fill bits at all.
    PictureSpec exact = Flat(32, 8, 0);
    for (const PictureSpec* picture : {&flat, &stuffed, &exact}) {
        ResetDecoder();
        const Bytes data = ScanData(*picture);
        EXPECT_EQ(Run(Join({Headers(*picture), data, Eoi()})), 0);
        ResetDecoder();
        EXPECT_EQ(Run(Join({Headers(*picture), data, {0xFF}, Eoi()})), 8);
    }
    EXPECT_EQ(ScanData(exact).size(), 3u);
    EXPECT_EQ(ScanData(stuffed).back(), 0x00);
    EXPECT_EQ(ScanData(stuffed).end()[-2], 0xFF);
}

TEST_F(SplashTest, PictureCutShortIsCompletedFromZeroBitsAndGivesStatus8) {
    PictureSpec picture;
    picture.Width = 32;
    picture.Height = 16;
    picture.Blocks = DcBlocks({400, 400, -400, 400, 8, 16, 24, 32});
    picture.Blocks[1][1] = 3;
    const Bytes cut = Cut(ScanData(picture), 5);
    // Past the end the file reads as zero bytes: the same as zeros written.
    EXPECT_EQ(Run(Join({Headers(picture), cut, Bytes(200, 0x00)})), 8);
    const std::vector<int32_t> fromZeros = record_.Samples;
    ResetDecoder();
    LoadScript({});
    EXPECT_EQ(Run(Join({Headers(picture), cut})), 8);
    EXPECT_EQ(record_.BlockCount, 8);
    EXPECT_EQ(record_.Samples, fromZeros);
    EXPECT_EQ(Recorded(0, 0), 178);   // the first block was whole
    EXPECT_EQ(ScriptedBeeps(), 2);
    EXPECT_EQ(Display.Mode, 0);
}

TEST_F(SplashTest, PictureNotReachingTheDisplayLeavesTheRecordEmpty) {
    SplashSampleRow row;
    row.Width = 5;
    row.Height = 5;
    row.BlockCount = 3;
    row.Samples.assign(25, 1);
    const std::vector<FrameComponent> colour = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
    const Bytes file = Join({Soi(), JfifApp0(), Dqt({{0, Filled(1)}}), Sof(0xC0, 8, 8, colour),
                             Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc()), Sos({{1, 0}, {2, 0x11}, {3, 0x11}}),
                             Eoi()});
    SplashRequest request;
    request.Samples = &row;
    WritePicture(file);
    int16_t status = -1;
    EXPECT_FALSE(BeginSplash(status, request));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(row.Width, 0);
    EXPECT_EQ(row.Height, 0);
    EXPECT_EQ(row.BlockCount, 0);
    EXPECT_TRUE(row.Samples.empty());
    EXPECT_EQ(ScriptedBeeps(), 0);
    EXPECT_EQ(ScriptedFrames(), 0);
}

TEST_F(SplashTest, MissingPictureIsCreatedEmptyAndGivesStatus1) {
    int16_t status = -1;
    ShowSplash(status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::filesystem::exists("kfxdata.qwt"));
    EXPECT_EQ(std::filesystem::file_size("kfxdata.qwt"), 0u);
    EXPECT_EQ(ScriptedBeeps(), 0);
}

}  // namespace
