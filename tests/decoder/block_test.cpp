// Block reconstruction: the exact samples of the inverse DCT, the zig-zag
// order, dequantisation and the DC prediction.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "decoder/block.h"
#include "decoder/idct.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "services/services.h"
#include "tests/decoder/idct_oracle.h"
#include "tests/decoder/idct_paths.h"
#include "tests/decoder/picture_builder.h"

// A path in a test's parameters, by its name (found by argument-dependent
// lookup, so outside the unnamed namespace).
void PrintTo(const IdctPathChoice& path, std::ostream* os) { *os << path.Name; }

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

// ---- samples, on every path of the inverse DCT ----

class InverseDctPathTest : public BlockTest, public ::testing::WithParamInterface<IdctPathChoice> {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        if (!SelectIfRuns(GetParam())) GTEST_SKIP() << "this CPU does not run the path";
    }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, InverseDctPathTest, ::testing::ValuesIn(IdctPaths),
                         [](const ::testing::TestParamInfo<IdctPathChoice>& path) { return std::string(path.param.Name); });

TEST_P(InverseDctPathTest, PrecisionVectorsComeOutExactly) {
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

TEST_P(InverseDctPathTest, DcOnlyBlockIsFlatWithHalvesToEvenAndNoLimit) {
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

TEST_P(InverseDctPathTest, FirstHorizontalAndVerticalFrequencies) {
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

// A block and what the literal formula makes of it.
struct OracleCase {
    std::string What;
    IdctBlock F;
    IdctBlock Samples;
};

OracleCase MakeOracleCase(const std::string& what, const IdctBlock& F) {
    OracleCase c;
    c.What = what;
    std::memcpy(c.F, F, sizeof(IdctBlock));
    LiteralInverseDct(c.F, c.Samples);
    return c;
}

// Computed once for all paths: random blocks of every kind, and a single
// coefficient at every place.
std::vector<OracleCase> MakeOracleCases() {
    std::vector<OracleCase> cases;
    std::mt19937_64 random(2026);
    IdctBlock F;
    for (int kind = 0; kind < RandomKinds; ++kind)
        for (int n = 0; n < 150; ++n) {
            RandomBlock(random, static_cast<RandomKind>(kind), F);
            cases.push_back(MakeOracleCase(RandomKindName(static_cast<RandomKind>(kind)) + (" #" + std::to_string(n)), F));
        }
    for (int place = 0; place < 64; ++place)
        for (const int32_t value : {1, -1, 2, 28, -255, 4095, -4096, 1048577, INT32_MAX, INT32_MIN}) {
            SingleCoefficientBlock(place, value, F);
            cases.push_back(MakeOracleCase(
                "F(" + std::to_string(place % 8) + ", " + std::to_string(place / 8) + ") = " + std::to_string(value), F));
        }
    return cases;
}

const std::vector<OracleCase>& OracleCases() {
    static const std::vector<OracleCase> cases = MakeOracleCases();
    return cases;
}

// The steps redone in extended precision go to `redone`.
void ExpectLiteralSamples(const OracleCase& c, unsigned* redone = nullptr) {
    std::memcpy(Decoder.CoefBlock, c.F, sizeof(IdctBlock));
    const unsigned steps = InverseDct();
    if (redone) *redone = steps;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            ASSERT_EQ(Decoder.CoefBlock[x][y], c.Samples[x][y]) << c.What << " at " << x << "," << y;
}

TEST_P(InverseDctPathTest, MatchesTheLiteralFormulaOnRandomAndSingleCoefficientBlocks) {
    for (const OracleCase& c : OracleCases()) ExpectLiteralSamples(c);
}

TEST_P(InverseDctPathTest, StepsThatDoubleCannotDecideAreDoneInExtendedPrecision) {
    const struct {
        const char* What;
        int32_t Dc;
        int U, V;
        int32_t F;
    } cases[] = {
        // S + F(4, 4) / 2 lands on midpoints between floats, where only
        // the extended-precision bits of cos(x, 4) cos(y, 4) decide.
        {"a midpoint", -8192, 4, 4, 3},
        // At (0, 4) the sum cancels to a few units in the last place of
        // its terms, below what double precision resolves.
        {"a cancellation", 439, 0, 4, -439},
    };
    for (const auto& c : cases) {
        IdctBlock F = {};
        F[0][0] = c.Dc;
        F[c.U][c.V] = c.F;
        unsigned redone = 0;
        ExpectLiteralSamples(MakeOracleCase(c.What, F), &redone);
        if (GetParam().Path != IdctPath::X87) {
            EXPECT_GT(redone, 0u) << c.What << ": no step was redone";
        }
    }
}

// ---- the constants and the choice of path ----

TEST_F(BlockTest, SingleCosineConstantIsOneOverRootTwoInSinglePrecision) {
    EXPECT_EQ(IdctC0, static_cast<float>(1.0 / std::sqrt(2.0)));
    // Nearer to 1/sqrt(2) than either neighbouring float, with the root
    // in extended precision rather than through a double.
    const long double root = std::sqrt(0.5L);
    const long double error = std::fabs(IdctC0 - root);
    EXPECT_LT(error, std::fabs(std::nextafter(IdctC0, 1.0f) - root));
    EXPECT_LT(error, std::fabs(std::nextafter(IdctC0, 0.0f) - root));
    // Below the root: C(0) x C(0) x 28 / 4 is then just under 3.5.
    EXPECT_LT(static_cast<long double>(IdctC0), root);
}

TEST_F(BlockTest, CosinesOfFrequencyZeroAreExactlyOne) {
    // The paths share the sums of a row while only v = 0 terms count.
    for (int p = 0; p < 8; ++p) EXPECT_EQ(ExtendedCosines()[p][0], 1.0L) << "p " << p;
}

TEST_F(BlockTest, PathChoiceSetsTheX87ToItsFullSignificand) {
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t original;
    _FPU_GETCW(original);
    fpu_control_t doublePrecision = static_cast<fpu_control_t>((original & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(doublePrecision);
    SelectInverseDctPath("none");
    // A term in double precision gives 264 here.
    SetCoefficients({{{0, 0}, 1016}, {{4, 4}, -68}});
    InverseDct();
    fpu_control_t after;
    _FPU_GETCW(after);
    _FPU_SETCW(original);
    EXPECT_EQ(after & _FPU_EXTENDED, _FPU_EXTENDED);
    EXPECT_EQ(Sample(1, 0), 263);
    SelectInverseDctPath(nullptr);
#else
    GTEST_SKIP() << "no x87";
#endif
}

TEST_F(BlockTest, PathChoiceFallsToTheFastestPathTheCpuRuns) {
    // The decoder reads no environment variable: the tools pass it on.
    setenv("CEREVANE_SIMD", "none", 1);
    const IdctPath best = SelectInverseDctPath(nullptr);
    unsetenv("CEREVANE_SIMD");
    EXPECT_NE(best, IdctPath::X87);
#if defined(__x86_64__)
    // The compiler's own view of the CPU agrees with the C library's record.
    const IdctPath expected = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? IdctPath::Avx512
                              : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")       ? IdctPath::Avx2
                                                                                                      : IdctPath::Double;
    EXPECT_EQ(best, expected);
#endif
    EXPECT_EQ(SelectInverseDctPath("no such path"), best);
    EXPECT_EQ(SelectInverseDctPath("none"), IdctPath::X87);
    EXPECT_STREQ(InverseDctPath(), "x87");
    EXPECT_EQ(SelectInverseDctPath("double"), IdctPath::Double);
    for (const char* request : {"avx2", "avx512"}) {
        const IdctPath chosen = SelectInverseDctPath(request);
        EXPECT_LE(static_cast<int>(chosen), static_cast<int>(best)) << request;
        EXPECT_GE(static_cast<int>(chosen), static_cast<int>(IdctPath::Double)) << request;
    }
    SelectInverseDctPath(nullptr);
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

TEST_P(InverseDctPathTest, DecodeBlockDequantisesWithTableZeroInZigZagOrder) {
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

TEST_P(InverseDctPathTest, DcPredictionAddsThePreviousDequantisedDc) {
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

TEST_P(InverseDctPathTest, PredictorKeepsTheLowSixteenBits) {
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

TEST_P(InverseDctPathTest, FirstBlockWithZeroDifferenceAndEobIsMidGrey) {
    OpenBlocks(Filled(16), {DcOnly(0)});
    int16_t status = -1;
    DecodeBlock(status);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Sample(x, y), 128);
}

}  // namespace
