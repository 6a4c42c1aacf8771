// The inverse DCT of T.81 A.3.3 as the block reconstruction fixes its
// arithmetic, written once for any extended-precision type: terms in
// order (v outer, u fastest), zero terms skipped, each product and sum in
// Extended, the running sum rounded to single precision after every
// addition. Runs on long double (the x87) and on SoftExtended.
#pragma once

#include <cmath>
#include <cstdint>

#include "decoder/soft_extended.h"

// The nearest integer, halves to even, of either type.
inline int64_t NearestInteger(long double value) { return std::llrint(value); }
inline int64_t NearestInteger(SoftExtended value) { return RoundToInteger(value); }

// cos(A(p, f)) at [p][f] from cosl: the reference on the x87.
struct LongDoubleCosines {
    long double Cosine[8][8];
};

inline long double CosineArgument(int p, int f) {
    const double pi = 3.14159265358979;
    return static_cast<long double>((2 * p + 1) * f) * static_cast<long double>(pi) / 16.0L;
}

inline LongDoubleCosines MakeLongDoubleCosines() {
    LongDoubleCosines table{};
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) table.Cosine[p][f] = std::cos(CosineArgument(p, f));
    return table;
}

// F(u, v) at [u][v]; SampleSum (y, x) into sums, samples (x, y).
template <typename Extended>
void LiteralInverseDct(const int32_t (&F)[8][8], const Extended (&cosine)[8][8], float (&sums)[8][8],
                       int32_t (&samples)[8][8]) {
    constexpr float C0 = 0.707106769084930419921875f;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float S = 0.0f;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    if (F[u][v] == 0) continue;
                    const Extended Cu(u == 0 ? C0 : 1.0f);
                    const Extended Cv(v == 0 ? C0 : 1.0f);
                    const Extended term = Cu * Cv * Extended(F[u][v]) * cosine[x][u] * cosine[y][v];
                    S = static_cast<float>(Extended(S) + term);
                }
            sums[y][x] = static_cast<float>(Extended(S) * Extended(0.25f));
        }
    // A.3.1 level shift, in extended precision, then to the nearest integer.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[x][y] = static_cast<int32_t>(NearestInteger(Extended(sums[y][x]) + Extended(128.0f)));
}
