/*
 * Evaluates the term-by-term inverse DCT in long double and draws the coefficient blocks that
 * checks can run it on. RandomBlock clears a block, then fills it by kind: the dense kinds take
 * each value from DenseValue, while two of the sparse ones scatter theirs through RandomPlaces.
 * The generator is passed by reference through every helper, so a block depends on all draws made
 * before it.
 */
#include "tests/decoder/idct_oracle.h"

#include <cstring>

#include "tests/decoder/literal_idct.h"

void LiteralInverseDct(const IdctBlock& F, IdctBlock& samples) {
    // Built on the first call and shared by later ones. The intermediate sums are dropped here;
    // only the samples reach the caller.
    static const LongDoubleCosines cosines = MakeLongDoubleCosines();
    float sums[8][8];
    LiteralInverseDct<long double>(F, cosines.Cosine, sums, samples);
}

const char* RandomKindName(RandomKind kind) {
    // Indexed by the enumerator's value, so the names must stay in the order of RandomKind.
    static const char* const names[RandomKinds] = {
        "sparse small",     "sparse baseline", "dense baseline", "dense quantised",  "baseline extremes",
        "beyond baseline",  "any value",       "photo-like",     "middle frequency"};
    return names[static_cast<int>(kind)];
}

namespace {

// Baseline: coefficients -2048..2047 times quantisers 1..255. The largest
// AC value is size 15 times 255; a corrupt DC table can give any DC.
constexpr int32_t Baseline = 2048 * 255;
constexpr int32_t LargestAc = 32767 * 255;

int32_t Uniform(std::mt19937_64& random, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(random));
}

int32_t Signed(std::mt19937_64& random, int32_t magnitude) { return Uniform(random, 0, 1) == 0 ? magnitude : -magnitude; }

void RandomPlaces(std::mt19937_64& random, int count, int32_t limit, IdctBlock& F) {
    for (int i = 0; i < count; ++i) {
        // Place 0, the DC, is left out. Places can repeat and then overwrite, so count is an upper
        // limit on the AC values.
        const int place = Uniform(random, 1, 63);
        // Place 10 is F[2][1]: u is the remainder, v the quotient.
        F[place % 8][place / 8] = Signed(random, Uniform(random, 1, limit));
    }
}

int32_t DenseValue(std::mt19937_64& random, RandomKind kind) {
    switch (kind) {
    // The upper end is 2047 * 255 = 521985, one quantiser step short of Baseline.
    case RandomKind::DenseBaseline: return Uniform(random, -Baseline, Baseline - 255);
    case RandomKind::DenseQuantised: return Uniform(random, -2048, 2047) * Uniform(random, 1, 255);
    case RandomKind::BaselineExtremes: return Uniform(random, 0, 1) == 0 ? -Baseline : 2047 * 255;
    case RandomKind::BeyondBaseline: return Signed(random, LargestAc);
    default: return Uniform(random, INT32_MIN, INT32_MAX);
    }
}

}  // namespace

void RandomBlock(std::mt19937_64& random, RandomKind kind, IdctBlock& F) {
    std::memset(F, 0, sizeof(IdctBlock));
    switch (kind) {
    case RandomKind::SparseSmall:
        for (int k = 0; k < 64; ++k)
            if (Uniform(random, 0, 15) == 0) F[k % 8][k / 8] = Uniform(random, -64, 64);
        return;
    case RandomKind::SparseBaseline:
        for (int k = 0; k < 64; ++k)
            if (Uniform(random, 0, 7) == 0) F[k % 8][k / 8] = Uniform(random, -Baseline, Baseline - 255);
        return;
    case RandomKind::PhotoLike:
        F[0][0] = Signed(random, Uniform(random, 1, 255));
        RandomPlaces(random, Uniform(random, 0, 63), 255, F);
        return;
    case RandomKind::MiddleFrequency:
        F[0][0] = Uniform(random, -Baseline, Baseline - 255);
        F[4][4] = Signed(random, Uniform(random, 1, 4096));
        RandomPlaces(random, Uniform(random, 0, 6), 4096, F);
        return;
    default:
        for (int k = 0; k < 64; ++k) F[k % 8][k / 8] = DenseValue(random, kind);
        // Replaces the DC that the loop drew as plus or minus LargestAc.
        if (kind == RandomKind::BeyondBaseline) F[0][0] = Uniform(random, INT32_MIN, INT32_MAX);
        return;
    }
}

std::vector<int32_t> SingleCoefficientValues() {
    std::vector<int32_t> values;
    for (int32_t v = -4096; v <= 4096; ++v)
        if (v != 0) values.push_back(v);
    // 2^12 is already covered above; at shift 30, power + 1 still fits 32 bits.
    for (int shift = 13; shift <= 30; ++shift) {
        const int32_t power = int32_t{1} << shift;
        for (const int32_t v : {power - 1, power, power + 1})
            for (const int32_t s : {v, -v}) values.push_back(s);
    }
    values.push_back(INT32_MAX);
    values.push_back(INT32_MIN);
    values.push_back(INT32_MIN + 1);
    return values;
}

void SingleCoefficientBlock(int place, int32_t value, IdctBlock& F) {
    std::memset(F, 0, sizeof(IdctBlock));
    F[place % 8][place / 8] = value;
}
