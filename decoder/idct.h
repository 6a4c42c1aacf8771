// What the inverse DCT's paths share: the constants of T.81 A.3.3 as this
// decoder fixes them, the extended-precision arithmetic that defines every
// sample, and the plan of a block that the double-precision paths follow.
//
// A sample (x, y) is fixed by the order of its terms (v outer, u fastest,
// zero terms skipped), by each term ((C(u) C(v) F(u, v)) cos(x, u))
// cos(y, v) with every product rounded to a 64-bit significand, and by the
// running sum S, rounded to single precision after every addition formed
// at 64 bits. Where the cosines and the products C(u) C(v) come from is
// free, and so is the order in which the 64 sums advance.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// C(0) of A.3.3: 1/sqrt(2) rounded to single precision.
constexpr float IdctC0 = 0.707106769084930419921875f;
// The double nearest 3.14159265358979: 7 units in the last place below
// the double nearest pi.
constexpr double IdctPi = 3.14159265358979;

// ---- extended precision ----
//
// Extended is a number with the x87's 64-bit significand, rounded to
// nearest-even after every product and sum. On x86 it is long double, with
// the x87's precision control at 64 bits (SelectInverseDctPath sees to it).
// A target without x87 arithmetic plugs in a type of its own that offers
// the same: construction from int32_t and float, * and +, explicit
// conversion to float and to double (each rounded to nearest-even), and
// RoundToInteger. ExtendedCosines() returns the 64 cosines as the x87
// computes them, from a table, on every target.
#if defined(__x86_64__) || defined(__i386__)
using Extended = long double;
static_assert(std::numeric_limits<long double>::digits == 64,
              "the inverse DCT needs long double with the x87's 64-bit significand");
// The nearest integer, halves to even (lrint in the default rounding mode).
inline int64_t RoundToInteger(long double value) { return std::llrint(value); }
constexpr const char* ExtendedPathName = "x87";
#else
// WebAssembly and other targets: long double is another format (IEEE quad
// in wasm), so the x87's arithmetic is done in integers.
#include "decoder/soft_extended.h"
using Extended = SoftExtended;
#define CEREVANE_SOFT_EXTENDED 1
constexpr const char* ExtendedPathName = "soft-extended";
#endif

// cos(A(p, f)) at [p][f], A(p, f) = ((2p + 1) f) pi / 16 formed in
// extended precision; the cosines at f = 0 are exactly 1.
const Extended (&ExtendedCosines())[8][8];

template <typename Ext>
struct ExtendedTables {
    Ext Cosine[8][8];   // [p][f]
    Ext Cuv[8][8];      // [u][v]: C(u) C(v), exact
};

template <typename Ext>
ExtendedTables<Ext> MakeExtendedTables(const Ext (&cosine)[8][8]) {
    ExtendedTables<Ext> tables{};
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) tables.Cosine[p][f] = cosine[p][f];
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
            tables.Cuv[u][v] = Ext(u == 0 ? IdctC0 : 1.0f) * Ext(v == 0 ? IdctC0 : 1.0f);
    return tables;
}

const ExtendedTables<Extended>& IdctExtendedTables();

// The coefficients that are not zero: bit v * 8 + u for F(u, v), so that
// the bits in rising order are the terms in the order of the sums.
inline uint64_t NonZeroTerms(const int32_t (&F)[8][8]) {
    uint64_t terms = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) terms |= uint64_t{F[u][v] != 0} << (v * 8 + u);
    return terms;
}

// The 8 x 8 bit matrix transposed: bit r * 8 + c goes to c * 8 + r. A
// mask of F's places in memory order (bit u * 8 + v) becomes one in the
// order of the terms.
inline uint64_t TransposeBits(uint64_t m) {
    uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAu;
    m ^= t ^ (t << 7);
    t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCu;
    m ^= t ^ (t << 14);
    t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0u;
    m ^= t ^ (t << 28);
    return m;
}

// One addition of A.3.3 for sample (x, y): S + ((C(u) C(v) F) cos(x, u))
// cos(y, v), each step rounded as the definition says.
template <typename Ext>
float AddTermExactly(const ExtendedTables<Ext>& k, float S, int32_t F, int u, int v, int x, int y) {
    const Ext product = k.Cuv[u][v] * Ext(F);
    return static_cast<float>(Ext(S) + (product * k.Cosine[x][u]) * k.Cosine[y][v]);
}

// The level shift of A.3.1 and the rounding to an integer: S / 4 + 128,
// the nearest integer, halves to even; out of the 32-bit range the low 32
// bits of the nearest integer.
template <typename Ext>
int32_t SampleExactly(float S) {
    const float scaled = static_cast<float>(Ext(S) * Ext(0.25f));
    return static_cast<int32_t>(static_cast<uint32_t>(RoundToInteger(Ext(scaled) + Ext(128.0f))));
}

// The sums of one row while only v = 0 terms have been added: every row
// has the same, as cos(y, 0) is exactly 1 and such a term is the same for
// every y.
template <typename Ext>
void ExactRowSums(const ExtendedTables<Ext>& k, const int32_t (&F)[8][8], uint64_t terms, float (&row)[8]) {
    for (float& S : row) S = 0.0f;
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int u = __builtin_ctzll(m);
        const Ext product = k.Cuv[u][0] * Ext(F[u][0]);
        for (int x = 0; x < 8; ++x) row[x] = static_cast<float>(Ext(row[x]) + product * k.Cosine[x][u]);
    }
}

// The terms with v > 0, added to every sum S[x][y].
template <typename Ext>
void ExactColumnSums(const ExtendedTables<Ext>& k, const int32_t (&F)[8][8], uint64_t terms, float (&S)[8][8]) {
    for (uint64_t m = terms & ~uint64_t{0xFF}; m != 0; m &= m - 1) {
        const int u = __builtin_ctzll(m) & 7, v = __builtin_ctzll(m) >> 3;
        const Ext product = k.Cuv[u][v] * Ext(F[u][v]);
        for (int x = 0; x < 8; ++x) {
            const Ext q = product * k.Cosine[x][u];
            for (int y = 0; y < 8; ++y) S[x][y] = static_cast<float>(Ext(S[x][y]) + q * k.Cosine[y][v]);
        }
    }
}

// The whole block in extended precision: F at [u][v] becomes the samples
// at [x][y] (F may be the samples' own array). terms = NonZeroTerms(F).
template <typename Ext>
void ExactInverseDct(const ExtendedTables<Ext>& k, int32_t (&F)[8][8], uint64_t terms) {
    float row[8];
    ExactRowSums(k, F, terms, row);
    if ((terms & ~uint64_t{0xFF}) == 0) {
        for (int x = 0; x < 8; ++x) {
            const int32_t sample = SampleExactly<Ext>(row[x]);
            for (int32_t& s : F[x]) s = sample;
        }
        return;
    }
    float S[8][8];   // [x][y]
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) S[x][y] = row[x];
    ExactColumnSums(k, F, terms, S);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) F[x][y] = SampleExactly<Ext>(S[x][y]);
}

// ---- the double-precision paths ----

// Tables of the double-precision paths, the cosines rounded to double.
struct alignas(64) IdctDoubleTables {
    double Row[8][8];         // [u][x]: cos(x, u)
    double Term[64][8][8];    // [v * 8 + u][x][y]: cos(x, u) cos(y, v)
    double Cuv[8][8];         // [u][v]: C(u) C(v), exact
};
// Made once, before the program's first instruction runs.
extern const IdctDoubleTables IdctDouble;

// The (4, 4) term is +-F(4, 4) / 2 to within 2^-46 (idct_double.cpp), so
// that its steps are the ones the bound leaves undecided in the main: in
// a photo at quality 95 one block in twenty has such a step, and all but a
// few of them are its. The vector paths test it on its own.
constexpr int HalfTermPlace = 4 * 8 + 4;
constexpr uint64_t HalfTerm = uint64_t{1} << HalfTermPlace;

// The coefficient at place (v * 8 + u) of F.
inline int32_t CoefficientAt(const int32_t (&F)[8][8], int place) { return F[place & 7][place >> 3]; }

// What the double-precision paths need of a term, taken in the order of
// the terms: P = C(u) C(v) F(u, v) rounded to double, and E, the error
// bound of the term's steps (idct_double.cpp), from B, the sum of |P| over
// the earlier terms of the block, which it brings up to date.
struct IdctTerm {
    double P, E;
};
inline IdctTerm NextTerm(const int32_t (&F)[8][8], int place, double& B) {
    const int u = place & 7, v = place >> 3;
    const double P = IdctDouble.Cuv[u][v] * F[u][v];
    const double magnitude = std::fabs(P);
    const IdctTerm term{P, 0x1p-50 * magnitude + 0x1p-51 * B};
    B += magnitude;
    return term;
}

// The terms with v > 0 of a block, in their order, planned once for the
// passes of a vector path over its columns: each term's place,
// coefficient, P and E (NextTerm).
struct ColumnTerms {
    int Count = 0;
    int Place[56];
    int32_t F[56];
    double P[56], E[56];
};

// The plan of the terms with v > 0, B the sum of |P| over the terms with
// v = 0 (which come first).
inline void PlanColumnTerms(const int32_t (&F)[8][8], uint64_t terms, double B, ColumnTerms& plan) {
    for (uint64_t m = terms & ~uint64_t{0xFF}; m != 0; m &= m - 1, ++plan.Count) {
        const int place = __builtin_ctzll(m);
        const IdctTerm term = NextTerm(F, place, B);
        plan.Place[plan.Count] = place;
        plan.F[plan.Count] = CoefficientAt(F, place);
        plan.P[plan.Count] = term.P;
        plan.E[plan.Count] = term.E;
    }
}

// A step the error bound left undecided, done in extended precision: the
// term of coefficient F at place (v * 8 + u) added to sample (x, y), from
// the sum before it.
float RedoStep(int32_t F, int place, float S, int x, int y);

// RedoStep for the steps of a term that the bound left undecided in a
// vector path, from the sums before the term into those after it: in the
// row of sums while only v = 0 terms count (bit x of undecided), or in the
// columns (bit y of undecided[x]; the sums at [x][y]). Both return the
// number of steps redone.
unsigned RedoRow(int32_t F, int place, unsigned undecided, const double (&before)[8], double (&after)[8]);
unsigned RedoColumns(int32_t F, int place, const uint8_t (&undecided)[8], const double (&before)[8][8],
                     double (&after)[8][8]);

// The nearest integer of a double, halves to even, as lrint in the
// default rounding mode (without a call into the C library on x86-64).
inline int64_t RoundDoubleToInteger(double value) {
#if defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(value));
#else
    return std::llrint(value);
#endif
}

// The sample of a finished sum S, by double arithmetic that gives the
// same integer as SampleExactly: S / 4 + 128 in double is exact whenever
// |S / 4| >= 2^-20 (a float that large has no bit below 2^-43, and
// |S| < 2^38: at most 53 bits), and otherwise lies within 2^-20 of 128
// both in double and at 64 bits.
inline int32_t SampleFromDouble(float S) {
    const double shifted = static_cast<double>(S) * 0.25 + 128.0;
    return static_cast<int32_t>(static_cast<uint32_t>(RoundDoubleToInteger(shifted)));
}

// The samples of a block whose rows are all alike, from the sums of one
// row.
void StoreRows(const double (&row)[8], int32_t (&F)[8][8]);

// The sample of every place of a block whose only coefficient is its DC
// (0 when none is), on the extended-precision path and on the double ones;
// the second returns through `redone` the steps it did in extended
// precision.
int32_t FlatSampleExactly(int32_t dc);
int32_t FlatSampleDouble(int32_t dc, unsigned& redone);

// A double's bit pattern has 29 bits below a float's last place, and the
// patterns of doubles of one sign rise with their magnitude, across binades
// too. So the bits from 29 up of pattern + 2^28, the sign among them,
// number the cells between consecutive midpoints of floats (a midpoint
// counted with the cell above it), and those bits with the low 29 cleared
// are the pattern of the float at the cell's centre, for doubles in the
// range of normal floats (outside it no step is accepted: idct_double.cpp).
constexpr int FloatShift = 29;
constexpr long long HalfFloatStep = 1ll << 28;

// The samples of finished sums without a conversion, as the vector paths
// take them: SampleFromDouble gives the low 32 bits of n + 128, n the
// integer nearest S / 4, halves to even (128 is even). S / 4 is exact, and
// adding the even integer SampleBias = 1.5 * 2^52 + 128 to it gives
// SampleBias + n: the sum lies in [2^52, 2^53), where the doubles are the
// integers, since |S / 4| < 2^36 (|S| < 2^38, idct_double.cpp), and a tie
// goes to the even side alike with SampleBias added or not. The low 32
// bits of the pattern of SampleBias + n are those of its significand
// field, 2^51 + 128 + n: the sample, out of the 32-bit range too.
constexpr double SampleBias = 0x1.8p52 + 128.0;

// The paths. Each turns F at [u][v] into the samples at [x][y] in place,
// given terms = NonZeroTerms(F) with at least one term besides the DC,
// and returns the number of steps it did again in extended precision.
unsigned InverseDctX87(int32_t (&F)[8][8], uint64_t terms);
unsigned InverseDctDouble(int32_t (&F)[8][8], uint64_t terms);
unsigned InverseDctAvx2(int32_t (&F)[8][8], uint64_t terms);
unsigned InverseDctAvx512(int32_t (&F)[8][8], uint64_t terms);
unsigned InverseDctSimd128(int32_t (&F)[8][8], uint64_t terms);   // WebAssembly
