// The inverse DCT in double precision with WebAssembly's 128-bit vectors:
// two sums to a vector, each step a product and a sum (WebAssembly has no
// fused multiply-add) whose rounding to single the error bound of
// idct_double.cpp decides; the bound and the cells hold without the fused
// form (points 2 and 4 there). The sums of two columns of samples stay in
// eight vectors through all the terms, and a step the bound leaves
// undecided is done again out of the loop, so that the loop stays vector.
#include "decoder/idct.h"

#if defined(CEREVANE_WASM_SIMD) && defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace {

// The patterns of lo and hi with half a float's last place added: their
// bits from FloatShift up number the cells (FloatShift in idct.h).
struct Cells {
    v128_t Lo, Hi;
};

inline Cells StepCells(v128_t S, v128_t P, v128_t K, v128_t E) {
    const v128_t s = wasm_f64x2_add(S, wasm_f64x2_mul(P, K));
    const v128_t half = wasm_i64x2_const_splat(HalfFloatStep);
    return {wasm_i64x2_add(wasm_f64x2_sub(s, E), half), wasm_i64x2_add(wasm_f64x2_add(s, E), half)};
}

inline v128_t CellBits() { return wasm_i64x2_const_splat(-(1ll << FloatShift)); }

inline v128_t Rounded(const Cells& cells) { return wasm_v128_and(cells.Hi, CellBits()); }

// Gathers the bits where lo and hi differ: undecided where that reaches
// the cell bits.
inline v128_t Differ(v128_t differ, const Cells& cells) { return wasm_v128_or(differ, wasm_v128_xor(cells.Lo, cells.Hi)); }

inline bool AnyUndecided(v128_t differ) { return wasm_v128_any_true(wasm_v128_and(differ, CellBits())); }

// Bit h * 2 + lane for each lane of the four cells undecided.
unsigned UndecidedLanes(const Cells (&cells)[4]) {
    unsigned lanes = 0;
    for (int h = 0; h < 4; ++h) {
        const v128_t undecided = wasm_i64x2_ne(wasm_v128_and(wasm_v128_xor(cells[h].Lo, cells[h].Hi), CellBits()),
                                               wasm_i64x2_const_splat(0));
        lanes |= static_cast<unsigned>(wasm_i64x2_bitmask(undecided)) << (2 * h);
    }
    return lanes;
}

// The samples of eight finished sums (SampleBias in idct.h): the low
// halves of S / 4 + SampleBias, four to a shuffle.
__attribute__((always_inline)) inline void StoreSamples(const v128_t (&S)[4], int32_t* samples) {
    const v128_t quarter = wasm_f64x2_const_splat(0.25), bias = wasm_f64x2_const_splat(SampleBias);
    v128_t shifted[4];
    for (int h = 0; h < 4; ++h) shifted[h] = wasm_f64x2_add(wasm_f64x2_mul(S[h], quarter), bias);
    for (int h = 0; h < 4; h += 2)
        wasm_v128_store(&samples[2 * h], wasm_i32x4_shuffle(shifted[h], shifted[h + 1], 0, 2, 4, 6));
}

// Four vectors of sums to memory and back, for the steps done again.
void Store(const v128_t (&v)[4], double (&sums)[8]) {
    for (int h = 0; h < 4; ++h) wasm_v128_store(&sums[2 * h], v[h]);
}
void Load(const double (&sums)[8], v128_t (&v)[4]) {
    for (int h = 0; h < 4; ++h) v[h] = wasm_v128_load(&sums[2 * h]);
}

// The cells of a term's steps from four vectors of sums, K its values at
// the same places.
void StepsOf(const v128_t (&S)[4], v128_t P, const double* K, v128_t E, Cells (&cells)[4]) {
    for (int h = 0; h < 4; ++h) cells[h] = StepCells(S[h], P, wasm_v128_load(&K[2 * h]), E);
}

// The slow paths below are given copies of the sums and work out the
// cells again, so that neither the sums nor the cells of the loops ever
// need an address: they then stay in locals, which the engine keeps in
// registers, instead of going to memory at every term.

// A term of the row's sums (x in the lanes of four vectors) with an
// undecided step, from the sums before it into those after it.
__attribute__((noinline)) unsigned RedoRowTerm(int32_t f, int place, v128_t P, v128_t E, const v128_t (&before)[4],
                                               v128_t (&after)[4]) {
    Cells cells[4];
    StepsOf(before, P, IdctDouble.Row[place], E, cells);
    alignas(16) double was[8], now[8];
    Store(before, was);
    for (int h = 0; h < 4; ++h) wasm_v128_store(&now[2 * h], Rounded(cells[h]));
    const unsigned redone = RedoRow(f, place, UndecidedLanes(cells), was, now);
    Load(now, after);
    return redone;
}

unsigned RowSums(const int32_t (&F)[8][8], uint64_t terms, double& B, v128_t (&sums)[4]) {
    unsigned redone = 0;
    for (v128_t& s : sums) s = wasm_f64x2_const_splat(0.0);
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);   // u, with v = 0
        const IdctTerm term = NextTerm(F, place, B);
        const v128_t P = wasm_f64x2_splat(term.P), E = wasm_f64x2_splat(term.E);
        Cells cells[4];
        v128_t differ = wasm_i64x2_const_splat(0);
        for (int h = 0; h < 4; ++h) {
            cells[h] = StepCells(sums[h], P, wasm_v128_load(&IdctDouble.Row[place][2 * h]), E);
            differ = Differ(differ, cells[h]);
        }
        if (AnyUndecided(differ)) {
            v128_t before[4], after[4];
            for (int h = 0; h < 4; ++h) before[h] = sums[h];
            redone += RedoRowTerm(CoefficientAt(F, place), place, P, E, before, after);
            for (int h = 0; h < 4; ++h) sums[h] = after[h];
        } else {
            for (int h = 0; h < 4; ++h) sums[h] = Rounded(cells[h]);
        }
    }
    return redone;
}

// The steps of one term in column x that the bound left undecided, again
// in extended precision (bit y of the lanes), from the sums before the
// term into those after it.
__attribute__((noinline)) unsigned RedoColumnTerm(int32_t f, int place, int x, v128_t P, v128_t E,
                                                  const v128_t (&before)[4], v128_t (&after)[4]) {
    Cells cells[4];
    StepsOf(before, P, IdctDouble.Term[place][x], E, cells);
    alignas(16) double was[8], now[8];
    Store(before, was);
    for (int h = 0; h < 4; ++h) wasm_v128_store(&now[2 * h], Rounded(cells[h]));
    unsigned redone = 0;
    for (unsigned lanes = UndecidedLanes(cells); lanes != 0; lanes &= lanes - 1, ++redone) {
        const int y = __builtin_ctz(lanes);
        now[y] = RedoStep(f, place, static_cast<float>(was[y]), x, y);
    }
    Load(now, after);
    return redone;
}

// The sums of one column, y in the lanes of four vectors. They are named
// one by one, not an array, so that the compiler keeps them in locals from
// the first term to the last (an array of vectors it keeps in memory, and
// stores after every term). Two columns' sums and the term's values fit
// the engine's sixteen registers when nothing else is kept beside them;
// the term-by-term path below, which keeps the sums before each term too,
// goes one column at a time.
struct Column {
    v128_t H0, H1, H2, H3;   // y = 0 and 1, 2 and 3, ...
};

// op(vector, h) for the four vectors in turn.
template <typename Op>
inline void ForEachHalf(Column& c, Op&& op) {
    op(c.H0, 0);
    op(c.H1, 1);
    op(c.H2, 2);
    op(c.H3, 3);
}

// One term's steps in a column, K its values there: the bits where lo
// and hi differ gathered in `differ`.
inline void StepColumn(Column& S, v128_t P, const double (&K)[8], v128_t E, v128_t& differ) {
    ForEachHalf(S, [&](v128_t& s, int h) {
        const Cells cells = StepCells(s, P, wasm_v128_load(&K[2 * h]), E);
        differ = Differ(differ, cells);
        s = Rounded(cells);
    });
}

// The sums of columns x and x + 1 through all the terms with v > 0 from
// the row's sums, without stopping at a step the bound leaves undecided:
// true when it left none, and A and B then hold the sums of the
// definition. The term's values are fetched once for both.
inline bool ColumnPairDecided(int x, const double (&row)[8], const ColumnTerms& plan, Column& A, Column& B) {
    ForEachHalf(A, [&](v128_t& s, int) { s = wasm_f64x2_splat(row[x]); });
    ForEachHalf(B, [&](v128_t& s, int) { s = wasm_f64x2_splat(row[x + 1]); });
    v128_t differ = wasm_i64x2_const_splat(0);   // over all the terms
    for (int t = 0; t < plan.Count; ++t) {
        const v128_t P = wasm_f64x2_splat(plan.P[t]), E = wasm_f64x2_splat(plan.E[t]);
        const double (&K)[8][8] = IdctDouble.Term[plan.Place[t]];
        StepColumn(A, P, K[x], E, differ);
        StepColumn(B, P, K[x + 1], E, differ);
    }
    return !AnyUndecided(differ);
}

// The same term by term, each term's undecided steps done again in
// extended precision before the next term: the sums into `sums`, the
// steps redone returned.
__attribute__((noinline)) unsigned ColumnTermByTerm(int x, const double (&row)[8], const ColumnTerms& plan,
                                                    v128_t (&sums)[4]) {
    unsigned redone = 0;
    Column S;
    ForEachHalf(S, [&](v128_t& s, int) { s = wasm_f64x2_splat(row[x]); });
    for (int t = 0; t < plan.Count; ++t) {
        const v128_t P = wasm_f64x2_splat(plan.P[t]), E = wasm_f64x2_splat(plan.E[t]);
        const double (&K)[8] = IdctDouble.Term[plan.Place[t]][x];
        Column next = S;
        v128_t differ = wasm_i64x2_const_splat(0);
        StepColumn(next, P, K, E, differ);
        if (AnyUndecided(differ)) {
            v128_t before[4], after[4];
            ForEachHalf(S, [&](v128_t& s, int h) { before[h] = s; });
            redone += RedoColumnTerm(plan.F[t], plan.Place[t], x, P, E, before, after);
            ForEachHalf(next, [&](v128_t& s, int h) { s = after[h]; });
        }
        S = next;
    }
    ForEachHalf(S, [&](v128_t& s, int h) { sums[h] = s; });
    return redone;
}

// The samples of column x. A step the bound leaves undecided is rare (a
// block in hundreds has one), so all the terms go first without a test
// between them, and only a column that had one is done again term by
// term.
unsigned ColumnSums(int x, const double (&row)[8], const ColumnTerms& plan, int32_t (&F)[8][8]) {
    unsigned redone = 0;
    v128_t sums[2][4];
    Column A, B;
    if (ColumnPairDecided(x, row, plan, A, B)) {
        ForEachHalf(A, [&](v128_t& s, int h) { sums[0][h] = s; });
        ForEachHalf(B, [&](v128_t& s, int h) { sums[1][h] = s; });
    } else {
        redone = ColumnTermByTerm(x, row, plan, sums[0]) + ColumnTermByTerm(x + 1, row, plan, sums[1]);
    }
    StoreSamples(sums[0], F[x]);
    StoreSamples(sums[1], F[x + 1]);
    return redone;
}

}  // namespace

unsigned InverseDctSimd128(int32_t (&F)[8][8], uint64_t terms) {
    double B = 0.0;
    v128_t rowSums[4];
    unsigned redone = RowSums(F, terms, B, rowSums);
    alignas(16) double row[8];
    Store(rowSums, row);
    if ((terms & ~uint64_t{0xFF}) == 0) {
        // Every column alike down its rows: column x holds the sample of x.
        alignas(16) int32_t samples[8];
        StoreSamples(rowSums, samples);
        for (int x = 0; x < 8; ++x) {
            const v128_t sample = wasm_i32x4_splat(samples[x]);
            wasm_v128_store(&F[x][0], sample);
            wasm_v128_store(&F[x][4], sample);
        }
        return redone;
    }
    ColumnTerms plan;
    PlanColumnTerms(F, terms, B, plan);
    // F is read no more once the plan holds its coefficients.
    for (int x = 0; x < 8; x += 2) redone += ColumnSums(x, row, plan, F);
    return redone;
}

#endif
