// Block reconstruction. The arithmetic of every step is fixed so that the
// samples come out the same to the last bit: extended precision (x87 long
// double, 64-bit significand) for the cosine argument, the cosine, each
// term and each addition; a single-precision running sum rounded after
// every addition.
#include "decoder/block.h"

#include <cmath>
#include <cstring>

#include "decoder/entropy.h"
#include "decoder/state.h"

const uint8_t ZigZagColumn[64] = {
    0, 1, 0, 0, 1, 2, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 7,
    6, 5, 4, 3, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 5, 6, 7, 7, 6, 7};
const uint8_t ZigZagRow[64] = {
    0, 0, 1, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6,
    5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 2,
    3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 4, 5, 6, 7, 7, 6, 5, 6, 7, 7};

namespace {

// C(0) = 1/sqrt(2) rounded to single precision; C(u) = 1 for u > 0.
constexpr float C0 = 0.707106769084930419921875f;
// The double nearest to 3.14159265358979, 7 ulp below the double nearest pi.
constexpr double Pi = 3.14159265358979;

// Computed once: the 64 cosines cos(A(p, f)), A(p, f) = (2p + 1) f pi / 16,
// each from the same extended-precision argument as a term computed afresh
// would use; and the products C(u) C(v), exact in extended precision.
struct IdctConstants {
    long double Cosine[8][8];   // [p][f]
    long double Cuv[8][8];      // [u][v]
};

IdctConstants MakeIdctConstants() {
    IdctConstants constants{};
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) {
            const long double argument =
                static_cast<long double>((2 * p + 1) * f) * static_cast<long double>(Pi) / 16.0L;
            constants.Cosine[p][f] = std::cos(argument);
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            const float Cu = u == 0 ? C0 : 1.0f;
            const float Cv = v == 0 ? C0 : 1.0f;
            constants.Cuv[u][v] = static_cast<long double>(Cu) * static_cast<long double>(Cv);
        }
    return constants;
}

const IdctConstants& Constants() {
    static const IdctConstants constants = MakeIdctConstants();
    return constants;
}

}  // namespace

void InverseDct() {
    const IdctConstants& k = Constants();
    const int32_t(&F)[8][8] = Decoder.CoefBlock;   // F(u, v) at [u][v]
    float SampleSum[8][8] = {};                    // (y, x)
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A.3.3: s(y, x) = 1/4 sum_v sum_u C(u) C(v) F(u, v)
            // cos((2x + 1) u pi / 16) cos((2y + 1) v pi / 16), u fastest.
            float S = 0.0f;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    if (F[u][v] == 0) continue;   // the term would add exactly zero
                    const long double term =
                        k.Cuv[u][v] * static_cast<long double>(F[u][v]) * k.Cosine[x][u] * k.Cosine[y][v];
                    S = static_cast<float>(static_cast<long double>(S) + term);
                }
            S = static_cast<float>(static_cast<long double>(S) * 0.25L);
            SampleSum[y][x] = S;
        }
    // A.3.1 level shift, 2^(P-1) = 128, then the nearest integer, halves to
    // even (the default rounding mode).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            Decoder.CoefBlock[x][y] =
                static_cast<int32_t>(std::lrint(static_cast<long double>(SampleSum[y][x]) + 128.0L));
}

const char* InverseDctPath() { return "x87"; }

void DecodeBlock(int16_t& status) {
    DecodeBlockCoefficients(status);
    InverseDct();
}

void DecodeBlockCoefficients(int16_t& status) {
    status = 0;
    int32_t ZigZagCoef[64];   // only the entries written are read
    const uint64_t written = DecodeCoefficients(ZigZagCoef);

    // Dequantisation (A.3.4) with table 0 whatever the frame selects, and
    // the reordering to natural order; products keep their low 32 bits.
    // Entries not written are 0 and give 0.
    std::memset(Decoder.CoefBlock, 0, sizeof Decoder.CoefBlock);
    for (uint64_t left = written; left != 0; left &= left - 1) {
        const int k = __builtin_ctzll(left);
        const uint32_t product = static_cast<uint32_t>(ZigZagCoef[k]) *
                                 static_cast<uint32_t>(Decoder.QuantTable[0][k]);
        Decoder.CoefBlock[ZigZagColumn[k]][ZigZagRow[k]] = static_cast<int32_t>(product);
    }

    // F.2.1.3.1 DC prediction on dequantised values: DIFF * Q(0) + the
    // previous block's DC, which is (DIFF + PRED) * Q(0) with one table.
    // The predictor keeps the low 16 bits.
    const uint32_t dc = static_cast<uint32_t>(Decoder.CoefBlock[0][0]) +
                        static_cast<uint32_t>(static_cast<int32_t>(Decoder.PrevDC));
    Decoder.CoefBlock[0][0] = static_cast<int32_t>(dc);
    Decoder.PrevDC = WrapToInt16(dc);
}
