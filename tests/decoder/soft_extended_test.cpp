// SoftExtended: the x87's rounding at 64 bits, the cosine table's bits,
// and the inverse DCT computed with it.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "decoder/extended_cosine.h"
#include "decoder/soft_extended.h"
#include "tests/decoder/literal_idct.h"
#include "tests/decoder/soft_extended_checks.h"
#include "tests/decoder/x87_bits.h"

namespace {

// Checks SoftExtended first against results worked out by hand, which hold on any platform, and
// then against the x87 itself where long double has that format. The hand-made cases build
// operands bit by bit, so that each lands on a tie, just beside one or on a signed zero. They move
// from single operations to narrowing, and on to whole blocks run through LiteralInverseDct. The
// x87 part compares the cosine table bit for bit and runs the seeded random checks as a
// parameterised suite; both skip themselves elsewhere. The death tests at the end pin down the
// range limits that debug builds enforce.
constexpr uint64_t TopBit = uint64_t{1} << 63;

// The format stores its leading 1 explicitly, so a power of two is TopBit alone under an exponent
// biased by 16383: -64 gives 16319. Nothing checks the range; 16385 would already spill into bit
// 15, the sign.
SoftExtended PowerOfTwo(int exponent) { return {static_cast<uint16_t>(16383 + exponent), TopBit}; }
// 1 + low * 2^-63: a significand with low added to its last bits.
SoftExtended OnePlusUlps(uint64_t low) { return {0x3FFF, TopBit + low}; }

// Each case worked out by hand, so that it holds on any platform.
TEST(SoftExtendedTest, SumsAndProductsRoundToNearestEvenAt64Bits) {
    // Neighbours of 1 lie 2^-63 apart going up, so 2^-64 is half a step: 1 + 2^-64 ties and keeps
    // the even significand, while one more bit at 2^-127 breaks the tie. Literals with 0x8000
    // added to the exponent are negative, and 0xC000 + 30 is the sign plus biased exponent 31.
    const struct {
        const char* Name;
        SoftExtended Result;
        SoftExtended Expected;
    } cases[] = {
        {"1 + 2^-64 is a tie and stays even", SoftExtended(1.0f) + PowerOfTwo(-64), SoftExtended(1.0f)},
        {"(1 + 2^-63) + 2^-64 is a tie and goes up to even", OnePlusUlps(1) + PowerOfTwo(-64), OnePlusUlps(2)},
        {"1 + (2^-64 + 2^-127) goes up: the bits past the sum's 128 count",
         SoftExtended(1.0f) + SoftExtended{16383 - 64, TopBit + 1}, OnePlusUlps(1)},
        {"2 - (2^-64 + 2^-127) goes down into the binade below",
         SoftExtended(2.0f) + SoftExtended{0x8000 + 16383 - 64, TopBit + 1}, SoftExtended{0x3FFF, ~uint64_t{0}}},
        {"1 + 1.5 * 2^-64 goes up", SoftExtended(1.0f) + SoftExtended(1.5) * PowerOfTwo(-64), OnePlusUlps(1)},
        {"2 - 2^-65 goes up into the next binade",
         SoftExtended(2.0f) + SoftExtended(-1.0f) * PowerOfTwo(-65), SoftExtended(2.0f)},
        {"1 - 1 is +0", SoftExtended(1.0f) + SoftExtended(-1.0f), SoftExtended(0.0f)},
        {"-0 + -0 is -0", SoftExtended(-0.0f) + SoftExtended(-0.0f), SoftExtended(-0.0f)},
        {"+0 + -0 is +0", SoftExtended(0.0f) + SoftExtended(-0.0f), SoftExtended(0.0f)},
        {"(1 + 2^-32)^2 = 1 + 2^-31 + 2^-64, a tie, stays even",
         OnePlusUlps(uint64_t{1} << 31) * OnePlusUlps(uint64_t{1} << 31), OnePlusUlps(uint64_t{1} << 32)},
        {"(1 + 2^-63) * 1.5 = 1.5 + 2^-63 + 2^-64, a tie, goes up to even", OnePlusUlps(1) * SoftExtended(1.5),
         SoftExtended{0x3FFF, 0xC000000000000002u}},
        {"-3 * 0 is -0", SoftExtended(-3) * SoftExtended(0), SoftExtended(-0.0f)},
        {"INT32_MIN is -2^31", SoftExtended(INT32_MIN), SoftExtended{0xC000 + 30, TopBit}},
        {"the smallest float denormal is 2^-149", SoftExtended(1.4e-45f), PowerOfTwo(-149)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Result, c.Expected) << c.Name << ": " << std::hex << c.Result.SignExponent << ":"
                                        << c.Result.Significand;
}

TEST(SoftExtendedTest, SingleAndIntegerResultsRoundHalvesToEven) {
    const SoftExtended one(1.0f);
    // A float keeps 24 of the 64 bits, so the midpoint above 1 is 2^-24, or 2^39 in OnePlusUlps
    // units. 1 + 3 * 2^-24 lies midway between 1 + 2^-23 and 1 + 2^-22, and the latter has the
    // even last bit.
    const struct {
        const char* Name;
        float Result;
        float Expected;
    } singles[] = {
        {"1 + 2^-24 is a tie and stays even", static_cast<float>(one + PowerOfTwo(-24)), 1.0f},
        {"1 + 3 * 2^-24 is a tie and goes up to even", static_cast<float>(SoftExtended(1.0 + 3.0 / (1 << 24))),
         1.0f + 1.0f / (1 << 22)},
        {"1 + 2^-24 + 2^-63 goes up", static_cast<float>(OnePlusUlps((uint64_t{1} << 39) + 1)),
         1.0f + 1.0f / (1 << 23)},
        // Rounded twice: to 64 bits (onto the midpoint), then to 24 (to even).
        {"1 + 2^-24 + 2^-66 is first rounded to the midpoint",
         static_cast<float>(one + (PowerOfTwo(-24) + PowerOfTwo(-66))), 1.0f},
        {"-0 stays -0", static_cast<float>(SoftExtended(-0.0)), -0.0f},
    };
    // Compared as bits because -0.0f == 0.0f holds for floats, so a lost sign would go unnoticed.
    for (const auto& c : singles) EXPECT_EQ(BitsOf(c.Result), BitsOf(c.Expected)) << c.Name;

    // Here 11 bits are dropped, which puts the midpoint at 1 << 10. 3 << 10 is 3 * 2^-53, midway
    // between 1 + 2^-52 and 1 + 2^-51.
    const struct {
        const char* Name;
        double Result;
        double Expected;
    } doubles[] = {
        {"1 + 2^-53 is a tie and stays even", static_cast<double>(one + PowerOfTwo(-53)), 1.0},
        {"1 + 3 * 2^-53 is a tie and goes up to even", static_cast<double>(OnePlusUlps(3u << 10)), 1.0 + 0x1p-51},
        {"1 + 2^-53 + 2^-63 goes up", static_cast<double>(OnePlusUlps((1u << 10) + 1)), 1.0 + 0x1p-52},
        {"2 - 2^-63 goes up into the next binade", static_cast<double>(SoftExtended{0x3FFF, ~uint64_t{0}}), 2.0},
    };
    for (const auto& c : doubles) EXPECT_EQ(c.Result, c.Expected) << c.Name;

    // Every value converts exactly, since a double's 53 bits fit in 64. 0.49999999999999994 is the
    // largest double below a half: adding 0.5 in double precision and truncating would give 1
    // instead of 0.
    const struct {
        double Value;
        int64_t Expected;
    } integers[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-2.5, -2}, {-3.5, -4},
                    {131.5, 132}, {130.5, 130}, {0.49999999999999994, 0}, {-7.25, -7}, {1e15 + 0.5, 1000000000000000}};
    for (const auto& c : integers) EXPECT_EQ(RoundToInteger(SoftExtended(c.Value)), c.Expected) << c.Value;
    // 2^-62 is the last significand bit of 2.5 in this format and too fine for a double, so the
    // operand has to be made by an extended addition.
    EXPECT_EQ(RoundToInteger(SoftExtended(2.5) + PowerOfTwo(-62)), 3) << "just above a half";
}

// The precision vectors of the block reconstruction, on SoftExtended and
// the cosine table alone.
TEST(SoftExtendedTest, InverseDctGivesThePrecisionVectors) {
    // C(0) in single precision is slightly below 1/sqrt(2). DC 28 therefore gives about 3.4999999
    // rather than 3.5, and 131 rather than 132. DC -508 gives about 64.500002 after the shift,
    // hence 65; a float sum would round that to 64.5 and then to 64. The expected 263 shows that
    // samples are not clamped to 0..255.
    const struct {
        const char* Name;
        int U, V, Value, U2, V2, Value2;
        int X, Y, Sample;
    } cases[] = {
        {"DC 28 with the single-precision C(0)", 0, 0, 28, 0, 0, 0, 5, 3, 131},
        {"DC 20: 130.5 goes to even", 0, 0, 20, 0, 0, 0, 2, 7, 130},
        {"DC -508: 128 added in extended precision", 0, 0, -508, 0, 0, 0, 0, 0, 65},
        {"DC 1016 and (4,4) -68: an extended-precision term", 0, 0, 1016, 4, 4, -68, 1, 0, 263},
        {"DC 1016 and (4,0) -1772: a single-precision running sum", 0, 0, 1016, 4, 0, -1772, 0, 0, 33},
        {"(1,0) 100, first column", 1, 0, 100, 0, 0, 0, 0, 4, 145},
        {"(1,0) 100, last column", 1, 0, 100, 0, 0, 0, 7, 4, 111},
        {"(0,1) 100, fourth row", 0, 1, 100, 0, 0, 0, 6, 3, 131},
    };
    for (const auto& c : cases) {
        int32_t F[8][8] = {};
        F[c.U][c.V] = c.Value;
        // Added rather than assigned: cases with one coefficient leave the second at (0, 0) with
        // value 0, and an assignment would wipe out a DC value just stored there.
        F[c.U2][c.V2] += c.Value2;
        float sums[8][8];
        int32_t samples[8][8];
        LiteralInverseDct(F, ExtendedCosine, sums, samples);
        EXPECT_EQ(samples[c.X][c.Y], c.Sample) << c.Name;
    }
}

TEST(SoftExtendedTest, CosineTableHoldsTheBitsThatCoslGivesOnTheX87) {
    if (!LongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 format here";
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) {
            const long double argument = CosineArgument(p, f);
            // The same argument in SoftExtended: the division by 16 is exact.
            const SoftExtended softArgument =
                SoftExtended((2 * p + 1) * f) * SoftExtended(3.14159265358979) * SoftExtended(1.0 / 16);
            // Checked before the cosine, so that a wrong table entry can be told from a wrong
            // argument.
            EXPECT_EQ(softArgument, ToSoftExtended(argument)) << "A(" << p << ", " << f << ")";
            const SoftExtended x87 = ToSoftExtended(std::cos(argument));
            // The message prints the x87's bits as a braced pair of sign-exponent and significand,
            // the same order SoftExtended is initialised in.
            EXPECT_EQ(ExtendedCosine[p][f], x87) << "cos A(" << p << ", " << f << ") is {0x" << std::hex
                                                 << std::uppercase << x87.SignExponent << ", 0x" << x87.Significand
                                                 << "}";
        }
}

// Against the x87, a fair share of what the long check runs.
struct Share {
    const char* Name;
    CheckTally (*Check)(uint64_t count, uint64_t seed);
    // Rounds of the check's loop, not results: CheckConversions makes three conversions a round
    // plus six fixed edges, so 300000 rounds give 900006 results.
    uint64_t Count;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Share's namespace;
// without it, parameters would be printed as raw bytes.
void PrintTo(const Share& share, std::ostream* os) { *os << share.Name; }

class SoftExtendedAgreesWithTheX87 : public testing::TestWithParam<Share> {};

TEST_P(SoftExtendedAgreesWithTheX87, OnEveryResult) {
    if (!LongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 format here";
    // The fixed seed makes each run draw the same operands, so a mismatch can be reproduced.
    const CheckTally tally = GetParam().Check(GetParam().Count, 2026);
    EXPECT_EQ(tally.Mismatches, 0u) << Describe(tally);
    // Zero mismatches mean nothing for results that were never compared, so each one must have met
    // the x87.
    EXPECT_EQ(tally.Compared, tally.Checked);
}

// FillBlock cycles through six kinds and its single-coefficient kind through 64 positions, so 384
// blocks cover each position once; 5000 go round thirteen times. The last argument supplies the
// test names, which must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(Shares, SoftExtendedAgreesWithTheX87,
                         testing::Values(Share{"Conversions", CheckConversions, 300000},
                                         Share{"IdctProducts", CheckIdctProducts, 300000},
                                         Share{"Products", CheckProducts, 500000},
                                         Share{"IdctSums", CheckIdctSums, 500000},
                                         Share{"Sums", CheckSums, 500000},
                                         Share{"FloatRounding", CheckFloatRounding, 500000},
                                         Share{"IntegerRounding", CheckIntegerRounding, 500000},
                                         Share{"Blocks", CheckBlocks, 5000}),
                         [](const testing::TestParamInfo<Share>& p) { return std::string(p.param.Name); });

// Without debug assertions, EXPECT_DEBUG_DEATH merely runs the statement and expects no death. The
// operands themselves are representable; it is the result that leaves the range, as with 2^16000
// squared. The limits can be tighter than the target type: 2^-1023 is a double denormal and 2^62
// fits an int64_t, yet both stop. CheckFloatRounding and CheckIntegerRounding keep their random
// exponents inside these bounds.
TEST(SoftExtendedDeathTest, ResultsOutsideTheSupportedRangeStopADebugBuild) {
    const SoftExtended huge = PowerOfTwo(16000);
    const SoftExtended tiny = PowerOfTwo(-16000);
    EXPECT_DEBUG_DEATH(static_cast<void>(huge * huge), "supported range");
    EXPECT_DEBUG_DEATH(static_cast<void>(tiny * tiny), "supported range");
    EXPECT_DEBUG_DEATH(static_cast<void>(static_cast<float>(PowerOfTwo(128))), "normal range");
    EXPECT_DEBUG_DEATH(static_cast<void>(static_cast<double>(PowerOfTwo(-1023))), "normal range");
    EXPECT_DEBUG_DEATH(static_cast<void>(RoundToInteger(PowerOfTwo(62))), "supported range");
}

}  // namespace
