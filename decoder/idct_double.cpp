// The inverse DCT in double precision: the plan of a block, the error
// bound that decides when a double-precision step gives the float the
// definition gives, and the portable path (no fused multiply-add).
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
// then lo = RD(s - E) and hi = RD(s + E). It accepts S' = RF(lo) when
// RF(lo) = RF(hi); otherwise the step is done again in extended precision.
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
//    2^-52 (2 + 2^-8) |c| + 2^-53 |S|. Since lo >= s - E - uD (|s| + E) and
//    |s| <= |S| + |c| (1 + 2^-50), lo <= z holds once
//    E >= 2^-52 (2.5 + 2^-7) |c| + 2^-52 (1 + 2^-50) |S|; hi >= z alike.
// 3. The sums stay bounded: each step grows |S| by at most the factor
//    (1 + uL)(1 + 2^-24), so over at most 64 terms
//    |S| <= (1 + 2^-17) sum |c_j| over the earlier terms j; with
//    |c_j| <= (1 + uD) |P_j| and B, the sum of the |P_j| formed in double,
//    at least (1 - 2^-46) times the exact one: |S| <= (1 + 2^-15) B.
// 4. Hence E = 2^-50 |P| + 2^-51 B is enough with margin (4 against 2.51
//    in the first term, 2 against 1.0001 in the second), its own rounding
//    included (one addition; the products by powers of two are exact),
//    with or without fused multiply-add. A target whose double arithmetic
//    is otherwise IEEE needs nothing else.
//
// The bound cannot decide a step whose z lies within E of the midpoint
// between two floats. That is rare but for one term: C(4) C(4) cos(x, 4)
// cos(y, 4) is +-1/2 to within 2^-46, since the cosines are those of
// multiples of pi/4 off by the given pi's error, so S + F(4, 4) / 2 falls
// exactly on a midpoint whenever it crosses into a binade whose floats are
// twice as far apart as S's. Such steps go to extended precision one
// sample at a time (RedoStep).
#include "decoder/idct.h"

#include <cmath>

IdctFallbackCount IdctFallbacks;

namespace {

IdctDoubleTables MakeDoubleTables() {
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
            tables.Cuv[v * 8 + u] = double{u == 0 ? IdctC0 : 1.0f} * double{v == 0 ? IdctC0 : 1.0f};
        }
    return tables;
}

// One step of sample (x, y) in double, handed to extended precision when
// the bound does not decide it.
float Step(float S, double termValue, const IdctTerm& term, int x, int y) {
    const double s = S + termValue;
    const float lo = static_cast<float>(s - term.E);
    const float hi = static_cast<float>(s + term.E);
    return lo == hi ? lo : RedoStep(term, S, x, y);
}

// The error bound of a term, B the sum of the earlier terms' |P|.
double Bound(double P, double B) { return 0x1p-50 * std::fabs(P) + 0x1p-51 * B; }

}  // namespace

const IdctDoubleTables& IdctDoubleCosines() {
    static const IdctDoubleTables tables = MakeDoubleTables();
    return tables;
}

void PlanInverseDct(const int32_t (&F)[8][8], uint64_t terms, IdctPlan& plan) {
    const IdctDoubleTables& d = IdctDoubleCosines();
    plan.Start = 0.0f;
    plan.RowTerms = __builtin_popcountll(terms & 0xFE);
    double B = 0.0;   // of the proof above
    if ((terms & 1) != 0) {
        // The DC comes first, to sums of 0, and cos(x, 0) cos(y, 0) = 1:
        // every sample has the same sum after it, found once here.
        const double P = d.Cuv[0] * F[0][0];
        plan.Start = Step(0.0f, P, IdctTerm{P, Bound(P, 0.0), F[0][0], 0}, 0, 0);
        B = std::fabs(P);
    }
    int n = 0;
    for (uint64_t m = terms & ~uint64_t{1}; m != 0; m &= m - 1, ++n) {
        const int place = __builtin_ctzll(m);
        IdctTerm& term = plan.Term[n];
        term.Place = static_cast<uint8_t>(place);
        term.F = F[place & 7][place >> 3];
        term.P = d.Cuv[place] * term.F;
        term.E = Bound(term.P, B);
        B += std::fabs(term.P);
    }
    plan.Terms = n;
}

float RedoStep(const IdctTerm& term, float S, int x, int y) {
    ++IdctFallbacks.Steps;
    return AddTermExactly(IdctExtendedTables(), S, term.F, term.Place & 7, term.Place >> 3, x, y);
}

void RedoRow(const IdctTerm& term, unsigned undecided, const double (&before)[8], double (&after)[8]) {
    for (; undecided != 0; undecided &= undecided - 1) {
        const int x = __builtin_ctz(undecided);
        after[x] = RedoStep(term, static_cast<float>(before[x]), x, 0);
    }
}

void RedoColumns(const IdctTerm& term, const uint8_t (&undecided)[8], const double (&before)[8][8],
                 double (&after)[8][8]) {
    for (int x = 0; x < 8; ++x)
        for (unsigned lanes = undecided[x]; lanes != 0; lanes &= lanes - 1) {
            const int y = __builtin_ctz(lanes);
            after[x][y] = RedoStep(term, static_cast<float>(before[x][y]), x, y);
        }
}

void StoreRows(const double (&row)[8], int32_t (&F)[8][8]) {
    for (int x = 0; x < 8; ++x) {
        const int32_t sample = SampleFromDouble(static_cast<float>(row[x]));
        for (int32_t& s : F[x]) s = sample;
    }
}

void InverseDctDouble(int32_t (&F)[8][8]) {
    IdctPlan plan;
    const uint64_t stepsBefore = IdctFallbacks.Steps;
    PlanInverseDct(F, NonZeroTerms(F), plan);
    const IdctDoubleTables& d = IdctDoubleCosines();
    float row[8];
    for (float& S : row) S = plan.Start;
    for (int i = 0; i < plan.RowTerms; ++i) {
        const IdctTerm& term = plan.Term[i];
        for (int x = 0; x < 8; ++x) row[x] = Step(row[x], term.P * d.Row[term.Place][x], term, x, 0);
    }
    float S[8][8];   // [x][y]
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) S[x][y] = row[x];
    for (int i = plan.RowTerms; i < plan.Terms; ++i) {
        const IdctTerm& term = plan.Term[i];
        const double(&K)[8][8] = d.Term[term.Place];
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) S[x][y] = Step(S[x][y], term.P * K[x][y], term, x, y);
    }
    if (IdctFallbacks.Steps != stepsBefore) ++IdctFallbacks.Blocks;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) F[x][y] = SampleFromDouble(S[x][y]);
}
