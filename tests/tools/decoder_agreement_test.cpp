// Real pictures, encoded by libjpeg-turbo, decoded by the program's own
// code path (ShowSplash on kfxdata.qwt) and by libjpeg-turbo's float IDCT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "tests/tools/reference.h"

namespace {

// Whole blocks of eight: 13 gives 20 / 8 * 8 = 16, while 8 gives 15 / 8 * 8 = 8, because the
// integer division drops the remainder.
int RoundUp8(int n) { return (n + 7) / 8 * 8; }

struct AgreementCase {
    const char* Name;
    int Width, Height;
    Content Kind;
    int Quality;
};

// gtest finds this overload by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.Name; }

class AgreesWithLibjpeg : public ::testing::TestWithParam<AgreementCase> {};

// The same picture through both decoders: every sample within two levels
// of libjpeg's once ours is limited to 0..255, no drift of the mean, and
// the screen shows those samples at their places.
void ExpectAgreement(const std::vector<uint8_t>& picture, int width, int height) {
    // The layout check has to come first: libjpeg's standard error handler ends the whole process,
    // whereas a failed ASSERT only leaves this function.
    ASSERT_EQ(CheckSplashLayout(picture, 1), "");
    const RawImage reference = DecodeWithLibjpeg(picture);
    ASSERT_EQ(reference.Width, width);
    ASSERT_EQ(reference.Height, height);

    const GatheredSplash ours = ShowPicture(picture);
    ASSERT_EQ(ours.Status, 0);
    // Our size counts whole blocks, libjpeg's is exact: 13x21 becomes 16x24 here, with 2 * 3 = 6
    // blocks.
    ASSERT_EQ(ours.Width, RoundUp8(width));
    ASSERT_EQ(ours.Height, RoundUp8(height));
    EXPECT_EQ(ours.BlockCount, int64_t{RoundUp8(width) / 8} * (RoundUp8(height) / 8));
    ASSERT_EQ(ours.Samples.size(), size_t(ours.Width) * size_t(ours.Height));

    int worst = 0;
    long long signedSum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Our samples can ring past the range that libjpeg's bytes are held to; without the
            // clamp, 262 against 255 would count as 7 levels off.
            const int mine = std::clamp(ours.At(x, y), 0, 255);
            const int theirs = reference.Samples[size_t(y) * size_t(width) + size_t(x)];
            const int diff = mine - theirs;
            signedSum += diff;
            // Only a new maximum is reported, so differences of 3, 3 and 5 give two messages, not
            // one for each bad sample.
            if (std::abs(diff) > worst) {
                worst = std::abs(diff);
                if (worst > 2) ADD_FAILURE() << "sample (" << x << ", " << y << "): ours " << mine << ", libjpeg " << theirs;
            }
        }
    }
    EXPECT_LE(worst, 2);
    // The sum is signed so that rounding errors in both directions cancel, while a steady lean to
    // one side shows even within two levels. Small pictures get little room: 8x8 allows a sum of
    // at most 3, and a single pixel must match exactly.
    EXPECT_LT(std::abs(double(signedSum) / (double(width) * height)), 0.05) << "a bias between the decoders";

    // The screen: grey levels within one of libjpeg's sample / 4, black
    // outside the drawn area (the picture rounded up to whole blocks).
    for (int y = 0; y < GraphicsHeight; ++y) {
        for (int x = 0; x < GraphicsWidth; ++x) {
            const int level = ScriptedLastFrame().Pixels[size_t(y) * GraphicsWidth + size_t(x)];
            // For a width of 13, columns 0 to 12 are compared, 13 to 15 are padding of the last
            // block and stay unchecked, and from 16 on the screen must be black.
            if (x < width && y < height) {
                // Two levels of difference can move the quotient by one: 127 / 4 is 31, 129 / 4 is
                // 32.
                const int expected = reference.Samples[size_t(y) * size_t(width) + size_t(x)] / 4;
                if (std::abs(level - expected) > 1)
                    ADD_FAILURE() << "screen (" << x << ", " << y << "): " << level << ", libjpeg / 4: " << expected;
            } else if (x >= RoundUp8(width) || y >= RoundUp8(height)) {
                if (level != 0) ADD_FAILURE() << "screen (" << x << ", " << y << ") drawn outside the picture";
            }
        }
    }
}

TEST_P(AgreesWithLibjpeg, SamplesWithinTwoLevelsAndStatusZero) {
    const AgreementCase& c = GetParam();
    ExpectAgreement(EncodedPicture(c.Width, c.Height, c.Kind, c.Quality), c.Width, c.Height);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    LibjpegPictures, AgreesWithLibjpeg,
    ::testing::Values(
        AgreementCase{"one_pixel", 1, 1, Content::Gradient, 90},
        AgreementCase{"one_block_edges", 8, 8, Content::Edges, 90},
        AgreementCase{"odd_size_gradient", 13, 21, Content::Gradient, 75},
        AgreementCase{"rings_100x50", 100, 50, Content::Rings, 90},
        AgreementCase{"noise_at_quality_100", 37, 29, Content::Noise, 100},
        AgreementCase{"edges_at_quality_100", 64, 48, Content::Edges, 100},
        AgreementCase{"edges_coarsely_quantised", 50, 30, Content::Edges, 20},
        AgreementCase{"full_screen_rings", 320, 200, Content::Rings, 85},
        AgreementCase{"larger_than_screen", 333, 211, Content::Gradient, 90}),
    [](const ::testing::TestParamInfo<AgreementCase>& param) { return std::string(param.param.Name); });

TEST(ShippedPicture, AgreesWithLibjpeg) {
    const std::vector<uint8_t> picture = ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt");
    ASSERT_FALSE(picture.empty());
    ExpectAgreement(picture, 320, 200);
}

}  // namespace
