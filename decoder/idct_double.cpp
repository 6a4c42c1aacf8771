// The inverse DCT in double precision: the error bound that decides when a
// double-precision step gives the float the definition gives, what the
// vector paths share, and the portable path (no fused multiply-add).
//
// Why a step in double can be trusted. Take sample (x, y) and the term of
// coefficient F at (u, v): c = C(u) C(v) F exactly, cx = cos(x, u) and
// cy = cos(y, v) the extended-precision values, |cx|, |cy| <= 1. RL rounds
// to a 64-bit significand, RD to double, RF to single, all to nearest;
// uL = 2^-64 and uD = 2^-53. The definition gives the term
// t = RL(RL(RL(c) cx) cy) = c cx cy (1 + e1)(1 + e2)(1 + e3), |ei| <= uL,
// and the next sum S' = RF(RL(S + t)). A double path holds S exactly (a
// float is a double), takes P = RD(c) and K = RD(RL(cx cy)) from its tables
// (for v = 0, cy = 1 and K = RD(cx)) and forms
//     s = RD(S + P K)            with a fused multiply-add,
//     s = RD(S + RD(P K))        without,
// then lo = RD(s - E) and hi = RD(s + E) with
//     E = 2^-50 |P| + 2^-51 B,
// B the sum of |P| over the earlier terms of the block, formed in double
// (NextTerm in idct.h).
// It accepts S' = RF(lo) when RF(lo) = RF(hi); otherwise the step is done
// again in extended precision.
//
// 1. The acceptance is sound: RF(RL(.)) is monotone, and RL leaves lo and
//    hi as they are (a double has fewer than 64 significant bits). So if
//    lo <= z = S + t <= hi, then RF(lo) <= RF(RL(z)) <= RF(hi), and equal
//    ends fix S', whatever the rule for ties.
// 2. The enclosure: |P K - t| <= |c| |(1 + n1)(1 + n2)(1 + n3) - (1 + e1)
//    (1 + e2)(1 + e3)| with |n1|, |n3| <= uD (P, and K to double) and
//    |n2| <= uL (K's product): below 2^-52 (1 + 2^-9) |c|. Rounding the sum
//    adds at most uD (|S| + |c| (1 + 2^-50)), and rounding P K on its own
//    (no fused multiply-add) uD |c| (1 + 2^-50). So |s - z| <= D =
//    2^-52 (2 + 2^-8) |c| + 2^-53 |S|. Since lo <= s - E + uD (|s| + E),
//    and s is that sum rounded, |s| <= (1 + uD) (|S| + |c| (1 + 2^-50)),
//    lo <= z holds once (1 - uD) E >= D + uD |s|, that is, with the
//    factors (1 + uD) and 1 / (1 - uD) taken into the constants, once
//    E >= 2^-52 (2.5 + 2^-7) |c| + 2^-52 (1 + 2^-50) |S|; hi >= z alike.
// 3. The sums stay bounded: each step's new |S| is at most |S| + |t|
//    times the factor (1 + uL)(1 + 2^-24), and |t| <= (1 + uL)^3 |c|, so
//    over at most 64 terms |S| <= (1 + 2^-17) sum |c_j| over the earlier
//    terms j. With |c_j| <= (1 + uD) |P_j|, and
//    B, as formed in double in any order, at least (1 - 2^-46) times the
//    exact sum: |S| <= (1 + 2^-15) B; and |c| <= (1 + uD) |P|.
// 4. Hence E as chosen is enough with margin (4 against 2.51 in the first
//    term, 2 against 1.0001 in the second), its own rounding included (one
//    addition; the products by powers of two are exact), with or without
//    fused multiply-add. A target whose double arithmetic is otherwise
//    IEEE needs nothing else.
//
// The vector paths decide on the bit patterns of lo and hi instead
// (FloatShift in idct.h): they accept when both lie in the same cell
// between midpoints, and take the float at its centre. That is sound too:
// the margin of point 4 leaves z more than 2^-54 |z| inside (lo, hi), so
// RL(z) lies strictly between lo and hi, hence strictly inside the cell,
// and no rule for ties comes into play. The cells are those of floats only
// for doubles in the range of normal floats, but lo and hi never share a
// cell outside it: a term's |c| is at least C(0)^2 = 1/2 (F is a non-zero
// integer), so hi - lo >= 2E >= 2^-50, wider than any cell below the
// smallest normal float (2^-126), and no sum comes near the largest
// (|c| <= 2^31, so |S| < 2^38). Such steps go to extended precision.
//
// What every path relies on besides:
// - Rounding to nearest, in the x87 control word and in MXCSR, with no
//   flushing to zero: SetInverseDctFloatingPoint sets it on each thread
//   that transforms blocks (the path's choice does on its own), and
//   nothing in the program sets another.
// - The tables (here and in idct.h) built under that control word: the
//   first caller's, which MakeDoubleTables sets before it computes them.
// - The cosines: the stored bits of the C library's cosl on the x87
//   (extended_cosine.cpp), the same on every target; a test computes
//   them again with cosl on the x87 and compares every bit.
//
// The bound cannot decide a step whose z lies within E of a midpoint. That
// is rare but for two kinds of step. C(4) C(4) cos(x, 4) cos(y, 4) is
// +-1/2 to within 2^-46, since the cosines are those of multiples of pi/4
// off by the given pi's error, so S + F(4, 4) / 2 falls exactly on a
// midpoint whenever it crosses into a binade whose floats are twice as far
// apart as S's. And a sum that cancels to a few units in the last place
// of its terms has fewer bits than double precision resolves. Such steps
// go to extended precision one sample at a time (RedoStep).
#include "decoder/idct.h"

#include <cmath>

#include "decoder/block.h"

namespace {

IdctDoubleTables MakeDoubleTables() {
    SetInverseDctFloatingPoint();   // the products K below at 64 bits
    const ExtendedTables<Extended>& k = IdctExtendedTables();
    IdctDoubleTables tables{};
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) tables.Row[u][x] = static_cast<double>(k.Cosine[x][u]);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 8; ++y)
                    tables.Term[v * 8 + u][x][y] = static_cast<double>(k.Cosine[x][u] * k.Cosine[y][v]);
            // Exact: a product of two 24-bit significands.
            tables.Cuv[u][v] = double{u == 0 ? IdctC0 : 1.0f} * double{v == 0 ? IdctC0 : 1.0f};
        }
    return tables;
}

// RedoStep, counted, out of the way of the steps the bound decides.
__attribute__((noinline)) float RedoCounted(int32_t F, int place, float S, int x, int y, unsigned& redone) {
    ++redone;
    return RedoStep(F, place, S, x, y);
}

// One step of sample (x, y) in double: S plus the term's value P K, handed
// to extended precision when the bound does not decide it.
inline float Step(float S, double termValue, double E, int32_t F, int place, int x, int y, unsigned& redone) {
    const double s = S + termValue;
    const float lo = static_cast<float>(s - E);
    const float hi = static_cast<float>(s + E);
    return lo == hi ? lo : RedoCounted(F, place, S, x, y, redone);
}

}  // namespace

// Made at the program's start, so that no block asks whether they exist.
const IdctDoubleTables IdctDouble = MakeDoubleTables();

int32_t FlatSampleDouble(int32_t dc, unsigned& redone) {
    // The DC comes first, to sums of 0, and cos(x, 0) cos(y, 0) = 1.
    const double P = IdctDouble.Cuv[0][0] * dc;
    return SampleFromDouble(Step(0.0f, P, 0x1p-50 * std::fabs(P), dc, 0, 0, 0, redone));
}

float RedoStep(int32_t F, int place, float S, int x, int y) {
    return AddTermExactly(IdctExtendedTables(), S, F, place & 7, place >> 3, x, y);
}

unsigned RedoRow(int32_t F, int place, unsigned undecided, const double (&before)[8], double (&after)[8]) {
    unsigned redone = 0;
    for (; undecided != 0; undecided &= undecided - 1, ++redone) {
        const int x = __builtin_ctz(undecided);
        after[x] = RedoStep(F, place, static_cast<float>(before[x]), x, 0);
    }
    return redone;
}

unsigned RedoColumns(int32_t F, int place, const uint8_t (&undecided)[8], const double (&before)[8][8],
                     double (&after)[8][8]) {
    unsigned redone = 0;
    for (int x = 0; x < 8; ++x)
        for (unsigned lanes = undecided[x]; lanes != 0; lanes &= lanes - 1, ++redone) {
            const int y = __builtin_ctz(lanes);
            after[x][y] = RedoStep(F, place, static_cast<float>(before[x][y]), x, y);
        }
    return redone;
}

void StoreRows(const double (&row)[8], int32_t (&F)[8][8]) {
    for (int x = 0; x < 8; ++x) {
        const int32_t sample = SampleFromDouble(static_cast<float>(row[x]));
        for (int32_t& s : F[x]) s = sample;
    }
}

unsigned InverseDctDouble(int32_t (&F)[8][8], uint64_t terms) {
    const IdctDoubleTables& d = IdctDouble;
    unsigned redone = 0;
    double B = 0.0;
    float row[8] = {};   // while only v = 0 terms count, the DC's among them
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int u = __builtin_ctzll(m);
        const IdctTerm term = NextTerm(F, u, B);
        for (int x = 0; x < 8; ++x) row[x] = Step(row[x], term.P * d.Row[u][x], term.E, F[u][0], u, x, 0, redone);
    }
    float S[8][8];   // [x][y]
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) S[x][y] = row[x];
    for (uint64_t m = terms & ~uint64_t{0xFF}; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);
        const IdctTerm term = NextTerm(F, place, B);
        const int32_t f = CoefficientAt(F, place);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) S[x][y] = Step(S[x][y], term.P * d.Term[place][x][y], term.E, f, place, x, y, redone);
    }
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) F[x][y] = SampleFromDouble(S[x][y]);
    return redone;
}
