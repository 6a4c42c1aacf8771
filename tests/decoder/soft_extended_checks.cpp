#include "tests/decoder/soft_extended_checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "decoder/extended_cosine.h"
#include "decoder/soft_extended.h"
#include "tests/decoder/literal_idct.h"
#include "tests/decoder/x87_bits.h"

namespace {

constexpr uint64_t TopBit = uint64_t{1} << 63;
constexpr float C0 = 0.707106769084930419921875f;
constexpr size_t MaxExamples = 5;

// ---- operands: the same on every platform ----

// Only mt19937_64's raw output, whose sequence the standard fixes, and
// arithmetic of our own on it (the standard distributions differ between
// libraries).
class Draw {
public:
    explicit Draw(uint64_t seed) : engine_(seed) {}
    uint64_t Bits() { return engine_(); }
    uint64_t Below(uint64_t n) { return Bits() % n; }
    int32_t Between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(Below(static_cast<uint64_t>(high - low) + 1));
    }
    bool Coin() { return (Bits() & 1u) != 0; }
    uint64_t Significand() { return Bits() | TopBit; }

    // Any int32, its bit length uniform, so small and large values both
    // come often; never 0.
    int32_t Coefficient() {
        const int length = static_cast<int>(Below(32)) + 1;
        if (length == 32) return static_cast<int32_t>(static_cast<uint32_t>(Bits() | 1u));
        const uint32_t top = uint32_t{1} << (length - 1);
        const uint32_t magnitude = top | (static_cast<uint32_t>(Bits()) & (top - 1));
        return Coin() ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
    }

    // A float of either sign with exponent low..high.
    float Single(int32_t low, int32_t high) {
        const uint32_t field = static_cast<uint32_t>(Between(low, high) + 127);
        const uint32_t sign = Coin() ? 0x80000000u : 0u;
        const uint32_t bits = sign | field << 23 | (static_cast<uint32_t>(Bits()) & 0x7FFFFFu);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    std::mt19937_64 engine_;
};

// (-1)^negative * significand * 2^(exponent - 63).
SoftExtended Make(bool negative, int32_t exponent, uint64_t significand) {
    return {static_cast<uint16_t>((negative ? 0x8000u : 0u) | static_cast<uint32_t>(exponent + 16383)), significand};
}

int32_t ExponentOf(SoftExtended x) { return static_cast<int32_t>(x.SignExponent & 0x7FFFu) - 16383; }

SoftExtended Negated(SoftExtended x) { return {static_cast<uint16_t>(x.SignExponent ^ 0x8000u), x.Significand}; }

// Draws are sequenced statement by statement throughout: the order in
// which a call's arguments are evaluated differs between compilers.

// significand * 2^(exponent - 63) with a random sign.
SoftExtended Signed(Draw& draw, int32_t exponent, uint64_t significand) {
    const bool negative = draw.Coin();
    return Make(negative, exponent, significand);
}

SoftExtended RandomExtended(Draw& draw, int32_t low, int32_t high) {
    const int32_t exponent = draw.Between(low, high);
    return Signed(draw, exponent, draw.Significand());
}

// One term of the inverse DCT with random u, v, x, y and F.
SoftExtended IdctTerm(Draw& draw) {
    const int u = static_cast<int>(draw.Below(8)), v = static_cast<int>(draw.Below(8));
    const int x = static_cast<int>(draw.Below(8)), y = static_cast<int>(draw.Below(8));
    return SoftExtended(u == 0 ? C0 : 1.0f) * SoftExtended(v == 0 ? C0 : 1.0f) * SoftExtended(draw.Coefficient()) *
           ExtendedCosine[x][u] * ExtendedCosine[y][v];
}

// ---- recording ----

std::string Hex(SoftExtended x) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.SignExponent, x.Significand);
    return text;
}

std::string Hex(float x) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIX32, BitsOf(x));
    return text;
}

void MixWord(CheckTally& tally, uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        tally.Digest ^= (word >> (8 * i)) & 0xFFu;
        tally.Digest *= 0x100000001B3u;
    }
}

void Mix(CheckTally& tally, SoftExtended x) {
    MixWord(tally, x.SignExponent);
    MixWord(tally, x.Significand);
}

void Mix(CheckTally& tally, float x) { MixWord(tally, BitsOf(x)); }

CheckTally Tally(const char* name) {
    CheckTally tally;
    tally.Name = name;
    return tally;
}

// Counts one result; where there is an x87, agree says whether it gave the
// same, and describe tells what differed.
template <typename Describer>
void Compare(CheckTally& tally, bool agree, const Describer& describe) {
    ++tally.Checked;
    if (!LongDoubleIsX87) return;
    ++tally.Compared;
    if (agree) return;
    ++tally.Mismatches;
    if (tally.Examples.size() < MaxExamples) tally.Examples.push_back(describe());
}

// ---- one operation, against the x87 ----

SoftExtended CheckedMultiply(CheckTally& tally, SoftExtended a, SoftExtended b) {
    const SoftExtended soft = a * b;
    Mix(tally, soft);
    const SoftExtended x87 = ToSoftExtended(ToLongDouble(a) * ToLongDouble(b));
    Compare(tally, soft == x87, [&] { return Hex(a) + " * " + Hex(b) + " = " + Hex(soft) + ", x87 " + Hex(x87); });
    return soft;
}

SoftExtended CheckedAdd(CheckTally& tally, SoftExtended a, SoftExtended b) {
    const SoftExtended soft = a + b;
    Mix(tally, soft);
    const SoftExtended x87 = ToSoftExtended(ToLongDouble(a) + ToLongDouble(b));
    Compare(tally, soft == x87, [&] { return Hex(a) + " + " + Hex(b) + " = " + Hex(soft) + ", x87 " + Hex(x87); });
    return soft;
}

float CheckedToFloat(CheckTally& tally, SoftExtended a) {
    const float soft = static_cast<float>(a);
    Mix(tally, soft);
    const float x87 = static_cast<float>(ToLongDouble(a));
    Compare(tally, BitsOf(soft) == BitsOf(x87),
            [&] { return "float(" + Hex(a) + ") = " + Hex(soft) + ", x87 " + Hex(x87); });
    return soft;
}

void CheckedToDouble(CheckTally& tally, SoftExtended a) {
    const double soft = static_cast<double>(a);
    uint64_t softBits = 0, x87Bits = 0;
    std::memcpy(&softBits, &soft, sizeof softBits);
    MixWord(tally, softBits);
    const double x87 = static_cast<double>(ToLongDouble(a));
    std::memcpy(&x87Bits, &x87, sizeof x87Bits);
    Compare(tally, softBits == x87Bits, [&] {
        char text[96];
        std::snprintf(text, sizeof text, "double(%s) = %016" PRIX64 ", x87 %016" PRIX64, Hex(a).c_str(), softBits,
                      x87Bits);
        return std::string(text);
    });
}

int64_t CheckedRound(CheckTally& tally, SoftExtended a) {
    const int64_t soft = RoundToInteger(a);
    MixWord(tally, static_cast<uint64_t>(soft));
    const int64_t x87 = NearestInteger(ToLongDouble(a));
    Compare(tally, soft == x87, [&] {
        return "round(" + Hex(a) + ") = " + std::to_string(soft) + ", x87 " + std::to_string(x87);
    });
    return soft;
}

template <typename Number>
void CheckedConversion(CheckTally& tally, Number value) {
    const SoftExtended soft(value);
    Mix(tally, soft);
    const SoftExtended x87 = ToSoftExtended(static_cast<long double>(value));
    Compare(tally, soft == x87, [&] {
        return "from " + std::to_string(value) + ": " + Hex(soft) + ", x87 " + Hex(x87);
    });
}

// ---- operands built to sit on the boundaries ----

// A significand whose lowest set bit is bit `lowest`.
uint64_t EndingAt(Draw& draw, int lowest) {
    const uint64_t low = uint64_t{1} << lowest;
    return (draw.Significand() & ~(low - 1)) | low;
}

// b for a + b: its exponent `gap` below a's, its lowest set bit on a's
// half ulp, so the exact sum is a tie at 64 bits (unless a carry or borrow
// moves the rounding place).
SoftExtended TieAddend(Draw& draw, SoftExtended a, int gap) {
    return Signed(draw, ExponentOf(a) - gap, EndingAt(draw, gap - 1));
}

// A value near 1 whose significand's lowest set bit is bit `lowest`.
SoftExtended EndingValue(Draw& draw, int lowest) {
    const int32_t exponent = draw.Between(-40, 40);
    return Signed(draw, exponent, EndingAt(draw, lowest));
}

// b close to -a: the sum cancels most of the leading bits.
SoftExtended CancellingAddend(Draw& draw, SoftExtended a) {
    const uint64_t bits = draw.Bits();
    const uint64_t delta = bits >> draw.Below(64);
    const uint64_t near = draw.Coin() ? a.Significand - delta : a.Significand + delta;
    if ((near & TopBit) == 0) return Negated(a);   // left the binade: cancel exactly
    return Make((a.SignExponent & 0x8000u) == 0, ExponentOf(a), near);
}

// A float's half ulp plus or minus a small amount, of either sign: S plus
// it lands on or beside a midpoint between two floats.
SoftExtended NearHalfUlp(Draw& draw, float S) {
    const int32_t halfUlp = ExponentOf(SoftExtended(S)) - 24;
    SoftExtended step = Signed(draw, halfUlp, TopBit);
    const int32_t offset = draw.Between(1, 80);
    if (draw.Below(4) != 0) step = step + Signed(draw, halfUlp - offset, TopBit);
    return draw.Coin() ? Negated(step) : step;
}

// ---- blocks ----

using Block = int32_t[8][8];

// A random place among the lowest `frequencies` in each direction.
int32_t& Place(Draw& draw, int frequencies, Block& F) {
    const uint64_t u = draw.Below(static_cast<uint64_t>(frequencies));
    return F[u][draw.Below(static_cast<uint64_t>(frequencies))];
}

int32_t BaselineValue(Draw& draw) {
    // A coefficient of size category 1..11, dequantised by 1..255.
    const int size = draw.Between(1, 11);
    const int32_t magnitude = (1 << (size - 1)) + static_cast<int32_t>(draw.Below(uint64_t{1} << (size - 1)));
    const int32_t coefficient = draw.Coin() ? -magnitude : magnitude;
    return coefficient * draw.Between(1, 255);
}

int32_t ExtremeValue(Draw& draw) {
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, -INT32_MAX, 1 << 30, -(1 << 30)};
    return draw.Coin() ? extremes[draw.Below(5)] : static_cast<int32_t>(static_cast<uint32_t>(draw.Bits()));
}

// Six kinds in turn: sparse and dense baseline blocks, extremes, a single
// coefficient at each position in turn, and blocks around the (4, 4) term:
// C(4)C(4) cos cos is 1/2 to within 2^-49, so S + F(4, 4) / 2 often lies a
// hair from a float midpoint and only the last bits of the extended sum
// decide.
const char* FillBlock(Draw& draw, uint64_t index, Block& F) {
    std::memset(F, 0, sizeof(Block));
    switch (index % 6) {
    case 0:
        for (int n = draw.Between(1, 8); n > 0; --n) {
            const int32_t value = BaselineValue(draw);
            Place(draw, 8, F) = value;
        }
        return "sparse";
    case 1:
        for (auto& column : F)
            for (int32_t& value : column) value = BaselineValue(draw);
        return "dense";
    case 2:
        for (int n = draw.Between(1, 64); n > 0; --n) {
            const int32_t value = ExtremeValue(draw);
            Place(draw, 8, F) = value;
        }
        return "extreme";
    case 3: {
        const uint64_t place = (index / 6) % 64;
        F[place % 8][place / 8] = draw.Coefficient();
        return "single";
    }
    case 4:
        F[4][4] = draw.Between(-4096, 4096);
        F[0][0] = draw.Between(-4096, 4096);
        if (draw.Coin()) F[4][0] = draw.Between(-64, 64);
        if (draw.Coin()) F[0][4] = draw.Between(-64, 64);
        return "(4,4)";
    default:
        F[0][0] = BaselineValue(draw);
        for (int n = draw.Between(0, 20); n > 0; --n) {
            const int32_t value = BaselineValue(draw) / 8;
            Place(draw, 3, F) = value;
        }
        return "photo-like";
    }
}

void CompareBlock(CheckTally& tally, const char* kind, uint64_t index, const float (&soft)[8][8],
                  const float (&x87)[8][8], const Block& softSamples, const Block& x87Samples) {
    int differing = -1;   // the first sample (y * 8 + x) whose sum or value differs
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Mix(tally, soft[y][x]);
            MixWord(tally, static_cast<uint32_t>(softSamples[x][y]));
            const bool same = BitsOf(soft[y][x]) == BitsOf(x87[y][x]) && softSamples[x][y] == x87Samples[x][y];
            if (!same && differing < 0) differing = y * 8 + x;
        }
    Compare(tally, differing < 0, [&] {
        const int x = differing % 8, y = differing / 8;
        char text[160];
        std::snprintf(text, sizeof text, "%s block %" PRIu64 ": (%d, %d) sum %s sample %" PRId32 ", x87 %s %" PRId32,
                      kind, index, x, y, Hex(soft[y][x]).c_str(), softSamples[x][y], Hex(x87[y][x]).c_str(),
                      x87Samples[x][y]);
        return std::string(text);
    });
}

}  // namespace

CheckTally CheckConversions(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("conversions from int32, float and double");
    Draw draw(seed);
    const int32_t edges[] = {0, 1, -1, INT32_MIN, INT32_MAX, -INT32_MAX};
    for (int32_t edge : edges) CheckedConversion(tally, edge);
    for (uint64_t i = 0; i < count; ++i) {
        CheckedConversion(tally, draw.Coefficient());
        // Any finite bit pattern, denormals and both zeros included.
        uint32_t single = static_cast<uint32_t>(draw.Bits());
        if ((single & 0x7F800000u) == 0x7F800000u) single &= ~(uint32_t{1} << (23 + draw.Below(8)));
        float f = 0.0f;
        std::memcpy(&f, &single, sizeof f);
        CheckedConversion(tally, f);
        uint64_t bits = draw.Bits();
        if ((bits & 0x7FF0000000000000u) == 0x7FF0000000000000u) bits &= ~(uint64_t{1} << (52 + draw.Below(11)));
        double d = 0.0;
        std::memcpy(&d, &bits, sizeof d);
        CheckedConversion(tally, d);
    }
    return tally;
}

CheckTally CheckIdctProducts(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("products ((C(u) C(v)) F) cos cos");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const int u = static_cast<int>(draw.Below(8)), v = static_cast<int>(draw.Below(8));
        const int x = static_cast<int>(draw.Below(8)), y = static_cast<int>(draw.Below(8));
        const SoftExtended Cuv = CheckedMultiply(tally, SoftExtended(u == 0 ? C0 : 1.0f), SoftExtended(v == 0 ? C0 : 1.0f));
        const SoftExtended p = CheckedMultiply(tally, Cuv, SoftExtended(draw.Coefficient()));
        CheckedMultiply(tally, CheckedMultiply(tally, p, ExtendedCosine[x][u]), ExtendedCosine[y][v]);
    }
    return tally;
}

CheckTally CheckProducts(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("products: random, ties at 64 bits, short significands, zeros");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: {
            const SoftExtended a = RandomExtended(draw, -200, 200);
            CheckedMultiply(tally, a, RandomExtended(draw, -200, 200));
            break;
        }
        case 1: {
            // Lowest set bits at i and j with i + j = 62 or 63: the 128-bit
            // product ends on bit 63 or 62, a tie once normalised, or exact.
            const int sum = 62 + static_cast<int>(draw.Below(2));
            const int low = draw.Between(sum - 62, 62);
            const SoftExtended a = EndingValue(draw, low);
            CheckedMultiply(tally, a, EndingValue(draw, sum - low));
            break;
        }
        case 2: {
            // At most 32 significant bits each: the product is exact.
            const SoftExtended a = EndingValue(draw, draw.Between(32, 63));
            CheckedMultiply(tally, a, EndingValue(draw, draw.Between(32, 63)));
            break;
        }
        default: {
            const SoftExtended zero = draw.Coin() ? SoftExtended(0.0f) : SoftExtended(-0.0f);
            CheckedMultiply(tally, zero, draw.Coin() ? RandomExtended(draw, -40, 40) : zero);
            break;
        }
        }
    }
    return tally;
}

CheckTally CheckIdctSums(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("running sums float(S + term), on and beside float midpoints");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const float S = draw.Single(-10, 37);
        SoftExtended term;
        switch (i % 4) {
        case 0: term = IdctTerm(draw); break;
        case 1: term = NearHalfUlp(draw, S); break;
        case 2: term = CancellingAddend(draw, SoftExtended(S)); break;
        default: term = Negated(SoftExtended(S)); break;
        }
        CheckedToFloat(tally, CheckedAdd(tally, SoftExtended(S), term));
    }
    return tally;
}

CheckTally CheckSums(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("sums: random gaps, ties at 64 bits, cancellation, zeros");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const SoftExtended a = RandomExtended(draw, -60, 60);
        switch (i % 6) {
        case 0: {
            const int gap = static_cast<int>(draw.Below(4) == 0 ? draw.Below(141) : draw.Below(67));
            CheckedAdd(tally, a, Signed(draw, ExponentOf(a) - gap, draw.Significand()));
            break;
        }
        case 1: CheckedAdd(tally, a, TieAddend(draw, a, draw.Between(1, 64))); break;
        case 2: CheckedAdd(tally, CancellingAddend(draw, a), a); break;
        case 3: CheckedAdd(tally, a, Negated(a)); break;
        case 4: {
            // Bits below the 128 the sum is formed in: they decide between
            // a tie and just above or below it (a power of two minus a
            // little falls into the binade below).
            const SoftExtended larger = draw.Coin() ? Signed(draw, ExponentOf(a), TopBit) : a;
            const uint64_t significand = TopBit | uint64_t{1} << draw.Below(63);
            CheckedAdd(tally, larger, Signed(draw, ExponentOf(a) - draw.Between(64, 66), significand));
            break;
        }
        default: {
            const SoftExtended zero = draw.Coin() ? SoftExtended(0.0f) : SoftExtended(-0.0f);
            const SoftExtended other = draw.Coin() ? a : draw.Coin() ? SoftExtended(0.0f) : SoftExtended(-0.0f);
            if (draw.Coin()) CheckedAdd(tally, zero, other);
            else CheckedAdd(tally, other, zero);
            break;
        }
        }
    }
    return tally;
}

CheckTally CheckFloatRounding(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("rounding to single and double precision: ties, either side, carries");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        // The bits below the format's 24 or 53: on a tie, beside it, or
        // carrying into the exponent.
        const bool single = i % 2 == 0;
        const int dropped = single ? 40 : 11;
        const uint64_t half = uint64_t{1} << (dropped - 1);
        const uint64_t lowMask = (uint64_t{1} << dropped) - 1;
        const uint64_t endings[] = {half, half - 1, half + 1, 0, lowMask, 1};
        const uint64_t kind = (i / 2) % 8;
        uint64_t significand = draw.Significand();
        if (kind == 7) significand |= ~uint64_t{0} << draw.Below(static_cast<uint64_t>(dropped) + 1);
        else if (kind != 6) significand = (significand & ~lowMask) | endings[kind];
        const int32_t limit = single ? 126 : 1022;
        const SoftExtended x = Signed(draw, draw.Between(-limit, limit), significand);
        if (single) CheckedToFloat(tally, x);
        else CheckedToDouble(tally, x);
    }
    return tally;
}

CheckTally CheckIntegerRounding(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("S + 128 and the nearest integer: halves, either side, large values");
    Draw draw(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t bits = draw.Bits();
        const int64_t magnitude = static_cast<int64_t>(bits >> draw.Between(24, 63));
        const int64_t k = draw.Coin() ? -magnitude : magnitude;
        switch (i % 4) {
        case 0: CheckedRound(tally, SoftExtended(static_cast<double>(k) + 0.5)); break;
        case 1: {
            SoftExtended x(static_cast<double>(k) + 0.5);
            if (x.Significand != TopBit) x.Significand += draw.Coin() ? 1 : ~uint64_t{0};
            CheckedRound(tally, x);
            break;
        }
        case 2: {
            // The last step of a block: the scaled sum, an exact half or any
            // float, plus the level shift.
            const float S = draw.Coin() ? static_cast<float>(static_cast<double>(k % 100000) + 0.5) - 128.0f
                                        : draw.Single(-10, 35);
            CheckedRound(tally, CheckedAdd(tally, SoftExtended(S), SoftExtended(128.0f)));
            break;
        }
        default: CheckedRound(tally, RandomExtended(draw, -3, 61)); break;
        }
    }
    return tally;
}

CheckTally CheckBlocks(uint64_t count, uint64_t seed) {
    CheckTally tally = Tally("whole blocks: the literal inverse DCT");
    Draw draw(seed);
    static const LongDoubleCosines x87Cosines = MakeLongDoubleCosines();
    for (uint64_t i = 0; i < count; ++i) {
        Block F;
        const char* kind = FillBlock(draw, i, F);
        float softSums[8][8], x87Sums[8][8] = {};
        Block softSamples, x87Samples = {};
        LiteralInverseDct(F, ExtendedCosine, softSums, softSamples);
        if (LongDoubleIsX87) LiteralInverseDct(F, x87Cosines.Cosine, x87Sums, x87Samples);
        CompareBlock(tally, kind, i, softSums, x87Sums, softSamples, x87Samples);
    }
    return tally;
}

std::string Describe(const CheckTally& tally) {
    char text[256];
    std::snprintf(text, sizeof text, "%-66s %12" PRIu64 " results, %12" PRIu64 " compared, %" PRIu64
                  " mismatches, digest %016" PRIx64,
                  tally.Name.c_str(), tally.Checked, tally.Compared, tally.Mismatches, tally.Digest);
    std::string report = text;
    for (const std::string& example : tally.Examples) report += "\n    " + example;
    return report;
}
