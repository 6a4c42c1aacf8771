// Block reconstruction: the exact samples of the inverse DCT, the zig-zag
// order, dequantisation and the DC prediction.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/block.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"

namespace {

using BlockTest = DecoderTest;

// F(u, v): column u, row v.
using Coefficients = std::vector<std::pair<std::pair<int, int>, int32_t>>;

void SetCoefficients(const Coefficients& coefficients) {
    for (auto& column : Decoder.CoefBlock)
        for (int32_t& value : column) value = 0;
    for (const auto& [place, value] : coefficients) Decoder.CoefBlock[place.first][place.second] = value;
}

int32_t Sample(int x, int y) { return Decoder.CoefBlock[x][y]; }

// ---- samples ----

TEST_F(BlockTest, PrecisionVectorsComeOutExactly) {
    // A double-precision term gives 264 at x = 1 of row 0.
    SetCoefficients({{{0, 0}, 1016}, {{4, 4}, -68}});
    InverseDct();
    const int32_t row0[8] = {246, 263, 264, 246, 246, 263, 264, 246};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, 0), row0[x]) << "x " << x;

    // Adding 128 in single precision gives 64.
    SetCoefficients({{{0, 0}, -508}});
    InverseDct();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, y), 65) << x << "," << y;

    // An extended-precision running sum gives 34.
    SetCoefficients({{{0, 0}, 1016}, {{4, 0}, -1772}});
    InverseDct();
    EXPECT_EQ(Sample(0, 0), 33);
}

TEST_F(BlockTest, DcOnlyBlockIsFlatWithHalvesToEvenAndNoLimit) {
    const struct {
        int32_t Dc;
        int32_t Sample;
    } cases[] = {{0, 128}, {28, 131}, {20, 130}, {1020, 255}, {2000, 378}, {-1024, 0}};
    for (const auto& c : cases) {
        SetCoefficients({{{0, 0}, c.Dc}});
        InverseDct();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(Sample(x, y), c.Sample) << "DC " << c.Dc << " at " << x << "," << y;
    }
}

TEST_F(BlockTest, FirstHorizontalAndVerticalFrequencies) {
    const int32_t ramp[8] = {145, 143, 138, 131, 125, 118, 113, 111};
    SetCoefficients({{{1, 0}, 100}});
    InverseDct();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, y), ramp[x]) << x << "," << y;
    SetCoefficients({{{0, 1}, 100}});
    InverseDct();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, y), ramp[y]) << x << "," << y;
}

// T.81 A.3.3 written out term by term: C(u), C(v) and both cosines
// computed afresh for every term, no term skipped.
void LiteralInverseDct(const int32_t (&F)[8][8], int32_t (&samples)[8][8]) {
    float sums[8][8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float S = 0.0f;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    const float Cu = u == 0 ? static_cast<float>(1.0 / std::sqrt(2.0)) : 1.0f;
                    const float Cv = v == 0 ? static_cast<float>(1.0 / std::sqrt(2.0)) : 1.0f;
                    const double pi = 3.14159265358979;
                    const long double Axu = static_cast<long double>((2 * x + 1) * u) * pi / 16.0;
                    const long double Ayv = static_cast<long double>((2 * y + 1) * v) * pi / 16.0;
                    const long double term = ((static_cast<long double>(Cu) * static_cast<long double>(Cv)) *
                                              static_cast<long double>(F[u][v])) *
                                             std::cos(Axu) * std::cos(Ayv);
                    S = static_cast<float>(static_cast<long double>(S) + term);
                }
            S = static_cast<float>(static_cast<long double>(S) * 0.25L);
            sums[y][x] = S;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[x][y] = static_cast<int32_t>(std::nearbyint(static_cast<long double>(sums[y][x]) + 128.0L));
}

TEST_F(BlockTest, SingleCosineConstantIsOneOverRootTwoInSinglePrecision) {
    EXPECT_EQ(static_cast<float>(1.0 / std::sqrt(2.0)), 0.707106769084930419921875f);
}

TEST_F(BlockTest, InverseDctMatchesTheLiteralFormulaOnRandomBlocks) {
    std::mt19937 random(2026);
    auto uniform = [&](int64_t low, int64_t high) {
        return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(random));
    };
    // Baseline: coefficients -2048..2047 times quantisers 1..255.
    const int32_t baseline = 2048 * 255;
    // The largest an AC value can be (size 15 times 255); a corrupt DC
    // table can give any 32-bit DC value.
    const int32_t largestAc = 32767 * 255;
    const auto start = std::chrono::steady_clock::now();
    int blocks = 0;
    for (int n = 0; n < 1600; ++n, ++blocks) {
        int32_t F[8][8] = {};
        const int kind = n % 6;
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                switch (kind) {
                case 0:   // sparse, small
                    if (uniform(0, 15) == 0) F[u][v] = uniform(-64, 64);
                    break;
                case 1:   // sparse, baseline range
                    if (uniform(0, 7) == 0) F[u][v] = uniform(-baseline, baseline - 255);
                    break;
                case 2:   // dense, baseline range
                    F[u][v] = uniform(-baseline, baseline - 255);
                    break;
                case 3:   // dense, quantised-looking: coefficient times quantiser
                    F[u][v] = uniform(-2048, 2047) * uniform(1, 255);
                    break;
                case 4:   // the extremes of the baseline range
                    F[u][v] = uniform(0, 1) == 0 ? -baseline : 2047 * 255;
                    break;
                default:   // beyond baseline: any DC, the largest AC values
                    F[u][v] = uniform(0, 1) == 0 ? -largestAc : largestAc;
                    if (u == 0 && v == 0) F[0][0] = uniform(INT32_MIN, INT32_MAX);
                    break;
                }
            }
        int32_t expected[8][8];
        LiteralInverseDct(F, expected);
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) Decoder.CoefBlock[u][v] = F[u][v];
        InverseDct();
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                ASSERT_EQ(Decoder.CoefBlock[x][y], expected[x][y]) << "block " << n << " kind " << kind << " at " << x
                                                                   << "," << y;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("blocks", blocks);
    RecordProperty("seconds", std::to_string(seconds));
}

// ---- order, dequantisation and prediction ----

// A.3.6, Figure A.6: the places (u, v) of zig-zag positions 0..63, walking
// diagonal d = u + v upwards (v falling) when d is even, downwards when odd.
std::vector<std::pair<int, int>> DiagonalWalk() {
    std::vector<std::pair<int, int>> places;
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i < 8; ++i) {
            const int v = d % 2 == 0 ? d - i : i;
            const int u = d - v;
            if (u >= 0 && u <= 7 && v >= 0 && v <= 7) places.push_back({u, v});
        }
    return places;
}

TEST_F(BlockTest, ZigZagOrderWalksTheDiagonalsAlternately) {
    const auto places = DiagonalWalk();
    ASSERT_EQ(places.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(ZigZagColumn[k], places[static_cast<size_t>(k)].first) << "k " << k;
        EXPECT_EQ(ZigZagRow[k], places[static_cast<size_t>(k)].second) << "k " << k;
    }
    EXPECT_EQ(ZigZagColumn[6] * 10 + ZigZagRow[6], 30);    // ZZ(6) -> (3, 0)
    EXPECT_EQ(ZigZagColumn[62] * 10 + ZigZagRow[62], 67);  // ZZ(62) -> (6, 7)
}

// The picture's tables (DQT table 0 with the given values, Annex K
// Huffman tables), then the data; the position at the data.
void OpenBlocks(const std::array<uint8_t, 64>& quant, const std::vector<ZigZagBlock>& blocks,
                const std::vector<QuantSpec>& moreTables = {}) {
    ScanWriter writer;
    for (const ZigZagBlock& block : blocks) writer.Block(block);
    std::vector<QuantSpec> tables = {{0, quant}};
    tables.insert(tables.end(), moreTables.begin(), moreTables.end());
    OpenBytes(Join({Soi(), Dqt(tables), Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc()), writer.Finish(),
                    {0x00, 0x00}}));
    int16_t status = -1;
    ReadStartOfImage(status);
    ReadQuantTables(status);
    do ReadHuffmanTable(status);
    while (status == 0);
}

TEST_F(BlockTest, DecodeBlockDequantisesWithTableZeroInZigZagOrder) {
    std::array<uint8_t, 64> quant{};
    for (int k = 0; k < 64; ++k) quant[static_cast<size_t>(k)] = static_cast<uint8_t>(k + 2);
    ZigZagBlock block{};
    for (int k = 0; k < 64; ++k) block[static_cast<size_t>(k)] = (k % 5) - 2;
    // Table 1 defined too, and never used.
    OpenBlocks(quant, {block}, {{1, Filled(99)}});
    int16_t status = -1;
    DecodeBlock(status);
    EXPECT_EQ(status, 0);
    int32_t decoded[8][8];
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) decoded[x][y] = Decoder.CoefBlock[x][y];

    int32_t F[8][8] = {};
    const auto places = DiagonalWalk();
    for (int k = 0; k < 64; ++k) {
        const auto [u, v] = places[static_cast<size_t>(k)];
        F[u][v] = block[static_cast<size_t>(k)] * (k + 2);
    }
    int32_t expected[8][8];
    LiteralInverseDct(F, expected);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) EXPECT_EQ(decoded[x][y], expected[x][y]) << x << "," << y;
    EXPECT_EQ(Decoder.PrevDC, -2 * 2);
}

TEST_F(BlockTest, DcPredictionAddsThePreviousDequantisedDc) {
    std::array<uint8_t, 64> quant = Filled(1);
    quant[0] = 8;
    OpenBlocks(quant, {DcOnly(5), DcOnly(-5)});
    int16_t status = -1;
    DecodeBlock(status);
    EXPECT_EQ(Decoder.PrevDC, 40);
    EXPECT_EQ(Sample(3, 3), 133);   // 40 / 8 + 128
    DecodeBlock(status);
    EXPECT_EQ(Decoder.PrevDC, 0);
    EXPECT_EQ(Sample(3, 3), 128);
}

TEST_F(BlockTest, PredictorKeepsTheLowSixteenBits) {
    std::array<uint8_t, 64> quant = Filled(1);
    quant[0] = 20;
    OpenBlocks(quant, {DcOnly(2000), DcOnly(0)});   // DC 40000, then predicted
    int16_t status = -1;
    DecodeBlock(status);
    EXPECT_EQ(Decoder.PrevDC, -25536);
    EXPECT_EQ(Sample(0, 0), 128 + 5000);
    DecodeBlock(status);
    EXPECT_EQ(Decoder.PrevDC, -25536);
    EXPECT_EQ(Sample(0, 0), 128 - 3192);
}

TEST_F(BlockTest, FirstBlockWithZeroDifferenceAndEobIsMidGrey) {
    OpenBlocks(Filled(16), {DcOnly(0)});
    int16_t status = -1;
    DecodeBlock(status);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, y), 128);
}

}  // namespace
