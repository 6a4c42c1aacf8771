// The exactness oracle of the inverse DCT: T.81 A.3.3 written out term by
// term, with nothing taken from the decoder's tables, and the blocks it is
// run on.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// F(u, v) at [u][v]; the samples (x, y) at [x][y], level shift included.
using IdctBlock = int32_t[8][8];

// The literal formula (tests/decoder/literal_idct.h) on the x87, with
// cosines from cosl.
void LiteralInverseDct(const IdctBlock& F, IdctBlock& samples);

// The kinds of random blocks the checks draw.
enum class RandomKind {
    SparseSmall,        // a few coefficients of -64..64
    SparseBaseline,     // a few coefficients of the baseline range
    DenseBaseline,      // all 64 in the baseline range
    DenseQuantised,     // all 64 a coefficient times a quantiser
    BaselineExtremes,   // all 64 at the ends of the baseline range
    BeyondBaseline,     // the largest AC values and any 32-bit DC
    AnyValue,           // any 32-bit value everywhere
    PhotoLike,          // the DC and N - 1 AC values of -255..255, at random places
    MiddleFrequency,    // the DC, F(4, 4) and a few more: where sums meet float midpoints
};
constexpr int RandomKinds = 9;
const char* RandomKindName(RandomKind kind);
void RandomBlock(std::mt19937_64& random, RandomKind kind, IdctBlock& F);

// A single coefficient at every one of the 64 places, for each value of
// the list: the blocks are (place, value) in turn.
std::vector<int32_t> SingleCoefficientValues();
void SingleCoefficientBlock(int place, int32_t value, IdctBlock& F);
