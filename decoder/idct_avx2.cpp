// The inverse DCT in double precision with AVX2 and FMA: four sums to a
// vector, each step a fused multiply-add whose rounding to single the
// error bound of idct_double.cpp decides. Compiled for any x86-64; only
// these functions use AVX2, and only on a CPU that has it.
#include "decoder/idct.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define CEREVANE_AVX2 __attribute__((target("avx2,fma")))

namespace {

// The patterns of lo and hi with half a float's last place added: their
// bits from FloatShift up number the cells (FloatShift in idct.h).
struct Cells {
    __m256i Lo, Hi;
};

CEREVANE_AVX2 inline Cells CellsAround(__m256d s, __m256d E) {
    const __m256i half = _mm256_set1_epi64x(HalfFloatStep);
    return {_mm256_add_epi64(_mm256_castpd_si256(_mm256_sub_pd(s, E)), half),
            _mm256_add_epi64(_mm256_castpd_si256(_mm256_add_pd(s, E)), half)};
}

CEREVANE_AVX2 inline Cells StepCells(__m256d S, __m256d P, __m256d K, __m256d E) {
    return CellsAround(_mm256_fmadd_pd(P, K, S), E);
}

CEREVANE_AVX2 inline __m256i CellBits() { return _mm256_set1_epi64x(-(1ll << FloatShift)); }

CEREVANE_AVX2 inline __m256d Rounded(const Cells& cells) {
    return _mm256_castsi256_pd(_mm256_and_si256(cells.Hi, CellBits()));
}

CEREVANE_AVX2 inline unsigned Undecided(const Cells& cells) {
    const __m256i differ = _mm256_and_si256(_mm256_xor_si256(cells.Lo, cells.Hi), CellBits());
    const __m256i same = _mm256_cmpeq_epi64(differ, _mm256_setzero_si256());
    return ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same))) & 0xFu;
}

// The centre of the cell of s itself. Where the step is decided, that is
// the cell of lo and hi too, as lo <= s <= hi (each is s - E, s or s + E
// rounded to double): one addition fewer on the way to the next step.
CEREVANE_AVX2 inline __m256d RoundedSum(__m256d s) {
    return _mm256_castsi256_pd(
        _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(s), _mm256_set1_epi64x(HalfFloatStep)), CellBits()));
}

// The sums of one row (x in the lanes of two vectors) while only v = 0
// terms count, the DC's among them. A chain of additions from term to
// term: the next sums come from s, beside the test rather than behind it.
CEREVANE_AVX2 unsigned RowSums(const int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms, double& B,
                               double (&row)[8]) {
    unsigned redone = 0;
    __m256d sums[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);   // u, with v = 0
        const IdctTerm term = NextTerm(F, place, B);
        const __m256d P = _mm256_set1_pd(term.P), E = _mm256_set1_pd(term.E);
        const __m256d s[2] = {_mm256_fmadd_pd(P, _mm256_load_pd(&d.Row[place][0]), sums[0]),
                              _mm256_fmadd_pd(P, _mm256_load_pd(&d.Row[place][4]), sums[1])};
        __m256d next[2] = {RoundedSum(s[0]), RoundedSum(s[1])};
        const Cells cells[2] = {CellsAround(s[0], E), CellsAround(s[1], E)};
        const __m256i differ = _mm256_or_si256(_mm256_xor_si256(cells[0].Lo, cells[0].Hi),
                                               _mm256_xor_si256(cells[1].Lo, cells[1].Hi));
        if (!_mm256_testz_si256(differ, CellBits())) {
            alignas(32) double before[8], after[8];
            for (int h = 0; h < 2; ++h) {
                _mm256_store_pd(&before[4 * h], sums[h]);
                _mm256_store_pd(&after[4 * h], next[h]);
            }
            const unsigned undecided = Undecided(cells[0]) | Undecided(cells[1]) << 4;
            redone += RedoRow(CoefficientAt(F, place), place, undecided, before, after);
            for (int h = 0; h < 2; ++h) next[h] = _mm256_load_pd(&after[4 * h]);
        }
        sums[0] = next[0];
        sums[1] = next[1];
    }
    _mm256_storeu_pd(&row[0], sums[0]);
    _mm256_storeu_pd(&row[4], sums[1]);
    return redone;
}

// One term over every column: the sums at [x][y], two vectors a column.
CEREVANE_AVX2 unsigned ColumnStep(int32_t f, int place, __m256d P, __m256d E, const double (&K)[8][8],
                                  const double (&before)[8][8], double (&after)[8][8]) {
    __m256i differ = _mm256_setzero_si256();
    for (int x = 0; x < 8; ++x)
        for (int h = 0; h < 2; ++h) {
            const Cells cells = StepCells(_mm256_load_pd(&before[x][4 * h]), P, _mm256_load_pd(&K[x][4 * h]), E);
            differ = _mm256_or_si256(differ, _mm256_xor_si256(cells.Lo, cells.Hi));
            _mm256_store_pd(&after[x][4 * h], Rounded(cells));
        }
    if (_mm256_testz_si256(differ, CellBits())) return 0;   // the patterns differ below the cell bits alone
    uint8_t undecided[8];
    for (int x = 0; x < 8; ++x) {
        unsigned lanes = 0;
        for (int h = 0; h < 2; ++h)
            lanes |= Undecided(StepCells(_mm256_load_pd(&before[x][4 * h]), P, _mm256_load_pd(&K[x][4 * h]), E)) << 4 * h;
        undecided[x] = static_cast<uint8_t>(lanes);
    }
    return RedoColumns(f, place, undecided, before, after);
}

// Samples of half a column (y in the lanes), SampleBias in idct.h: the
// low halves of S / 4 + SampleBias.
CEREVANE_AVX2 void StoreHalfColumn(const double* sums, int32_t* samples) {
    const __m256d biased = _mm256_fmadd_pd(_mm256_load_pd(sums), _mm256_set1_pd(0.25), _mm256_set1_pd(SampleBias));
    const __m256i low =
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(biased), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), _mm256_castsi256_si128(low));
}

// Every column from the row's sums on, term by term through memory, then
// the samples.
CEREVANE_AVX2 unsigned ColumnSums(const IdctDoubleTables& d, const ColumnTerms& plan, const double (&row)[8],
                                  int32_t (&F)[8][8]) {
    unsigned redone = 0;
    alignas(32) double sums[2][8][8];   // before and after a term, by turns
    for (int x = 0; x < 8; ++x) {
        const __m256d start = _mm256_set1_pd(row[x]);
        _mm256_store_pd(&sums[0][x][0], start);
        _mm256_store_pd(&sums[0][x][4], start);
    }
    int now = 0;
    for (int t = 0; t < plan.Count; ++t, now ^= 1)
        redone += ColumnStep(plan.F[t], plan.Place[t], _mm256_set1_pd(plan.P[t]), _mm256_set1_pd(plan.E[t]),
                             d.Term[plan.Place[t]], sums[now], sums[now ^ 1]);
    for (int x = 0; x < 8; ++x)
        for (int h = 0; h < 2; ++h) StoreHalfColumn(&sums[now][x][4 * h], &F[x][4 * h]);
    return redone;
}

// The sums of four columns, two vectors a column (y = 0..3 and 4..7).
// They are named one by one so that they stay in registers through all
// the terms: eight of AVX2's sixteen, the rest for the term's values and
// the steps.
struct FourColumns {
    __m256d A0, A1, B0, B1, C0, C1, D0, D1;
};

// op(vector, column c of the four, half h) for the eight vectors in turn.
template <typename Op>
CEREVANE_AVX2 inline void ForEachVector(FourColumns& f, Op&& op) {
    op(f.A0, 0, 0);
    op(f.A1, 0, 1);
    op(f.B0, 1, 0);
    op(f.B1, 1, 1);
    op(f.C0, 2, 0);
    op(f.C1, 2, 1);
    op(f.D0, 3, 0);
    op(f.D1, 3, 1);
}

// Term t of the plan over columns x0..x0 + 3 with the test after it: its
// undecided steps done again in extended precision, counted in `redone`.
// It takes and returns the sums by value, so that they need no address in
// the loop that calls it and stay in registers there.
CEREVANE_AVX2 __attribute__((noinline)) FourColumns TermTested(int x0, const IdctDoubleTables& d,
                                                               const ColumnTerms& plan, int t, FourColumns S,
                                                               unsigned& redone) {
    const __m256d P = _mm256_set1_pd(plan.P[t]), E = _mm256_set1_pd(plan.E[t]);
    const double (&K)[8][8] = d.Term[plan.Place[t]];
    alignas(32) double before[8][8], after[8][8];
    uint8_t undecided[8] = {};
    ForEachVector(S, [&](__m256d& s, int c, int h) CEREVANE_AVX2 {
        const Cells cells = StepCells(s, P, _mm256_load_pd(&K[x0 + c][4 * h]), E);
        undecided[x0 + c] = static_cast<uint8_t>(undecided[x0 + c] | Undecided(cells) << 4 * h);
        _mm256_store_pd(&before[x0 + c][4 * h], s);
        _mm256_store_pd(&after[x0 + c][4 * h], Rounded(cells));
    });
    redone += RedoColumns(plan.F[t], plan.Place[t], undecided, before, after);
    ForEachVector(S, [&](__m256d& s, int c, int h) CEREVANE_AVX2 { s = _mm256_load_pd(&after[x0 + c][4 * h]); });
    return S;
}

// Columns x0..x0 + 3 through all the terms with v > 0 from the row's
// sums, testing only the (4, 4) term as it goes (its undecided steps are
// done again at once, counted in `redone`): their sums into `sums`, and
// true when no other step was left undecided (else the sums are of no
// use).
CEREVANE_AVX2 inline bool FourColumnsDecided(int x0, const double (&row)[8], const IdctDoubleTables& d,
                                             const ColumnTerms& plan, double (&sums)[8][8], unsigned& redone) {
    FourColumns S;
    ForEachVector(S, [&](__m256d& s, int c, int) CEREVANE_AVX2 { s = _mm256_set1_pd(row[x0 + c]); });
    __m256i differ = _mm256_setzero_si256();   // over all the untested terms
    for (int t = 0; t < plan.Count; ++t) {
        if (__builtin_expect(plan.Place[t] == HalfTermPlace, 0)) {
            S = TermTested(x0, d, plan, t, S, redone);
            continue;
        }
        const __m256d P = _mm256_set1_pd(plan.P[t]), E = _mm256_set1_pd(plan.E[t]);
        const double (&K)[8][8] = d.Term[plan.Place[t]];
        ForEachVector(S, [&](__m256d& s, int c, int h) CEREVANE_AVX2 {
            const Cells cells = StepCells(s, P, _mm256_load_pd(&K[x0 + c][4 * h]), E);
            differ = _mm256_or_si256(differ, _mm256_xor_si256(cells.Lo, cells.Hi));
            s = Rounded(cells);
        });
    }
    ForEachVector(S, [&](__m256d& s, int c, int h) CEREVANE_AVX2 { _mm256_store_pd(&sums[x0 + c][4 * h], s); });
    return _mm256_testz_si256(differ, CellBits()) != 0;
}

}  // namespace

CEREVANE_AVX2 unsigned InverseDctAvx2(int32_t (&F)[8][8], uint64_t terms) {
    const IdctDoubleTables& d = IdctDouble;
    double B = 0.0;
    double row[8];
    unsigned redone = RowSums(F, d, terms, B, row);
    if ((terms & ~uint64_t{0xFF}) == 0) {
        StoreRows(row, F);
        return redone;
    }
    // Other steps the bound leaves undecided are rare, so the columns go
    // four at a time in registers without a test between the other terms,
    // and only a block where such a step was undecided goes again, term by
    // term through memory.
    ColumnTerms plan;
    PlanColumnTerms(F, terms, B, plan);   // once for both passes
    alignas(32) double sums[8][8];
    unsigned halfTermRedone = 0;
    const bool decided = FourColumnsDecided(0, row, d, plan, sums, halfTermRedone);
    if (__builtin_expect(decided && FourColumnsDecided(4, row, d, plan, sums, halfTermRedone), 1)) {
        for (int x = 0; x < 8; ++x)
            for (int h = 0; h < 2; ++h) StoreHalfColumn(&sums[x][4 * h], &F[x][4 * h]);
        return redone + halfTermRedone;
    }
    return redone + ColumnSums(d, plan, row, F);
}

#endif
