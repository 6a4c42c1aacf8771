// SoftExtended against the x87, operation by operation and block by block,
// on operands drawn from a seed: what the inverse DCT meets (its products
// C(u)C(v) F cos cos with F any int32, single-precision running sums) and
// cases built to land on the rounding boundaries (ties at 64 bits and at
// single precision, cancellation, exact zeros, both signs).
//
// Where long double is not the x87 format there is no reference: the
// checks then only compute, and the digest of every result (the same
// operands on every platform: they come from mt19937_64's raw output) can
// be compared with the one an x87 build prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CheckTally {
    std::string Name;
    uint64_t Checked = 0;                  // results computed
    uint64_t Compared = 0;                 // of them, compared with the x87
    uint64_t Mismatches = 0;
    std::vector<std::string> Examples;     // the first few mismatches
    uint64_t Digest = 0xCBF29CE484222325u; // FNV-1a over every result
};

// count operations (or blocks) of each kind, operands from seed.
CheckTally CheckConversions(uint64_t count, uint64_t seed);
CheckTally CheckIdctProducts(uint64_t count, uint64_t seed);
CheckTally CheckProducts(uint64_t count, uint64_t seed);
CheckTally CheckIdctSums(uint64_t count, uint64_t seed);
CheckTally CheckSums(uint64_t count, uint64_t seed);
CheckTally CheckFloatRounding(uint64_t count, uint64_t seed);
CheckTally CheckIntegerRounding(uint64_t count, uint64_t seed);
CheckTally CheckBlocks(uint64_t count, uint64_t seed);

// Name, counts and the first mismatches, for a person.
std::string Describe(const CheckTally& tally);
