// The inverse DCT in double precision with AVX-512: eight sums to a
// vector, each step a fused multiply-add whose rounding to single the
// error bound of idct_double.cpp decides. Compiled for any x86-64; only
// these functions use AVX-512, and only on a CPU that has it.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand inside its
// own intrinsics for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "decoder/idct.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define CEREVANE_AVX512 __attribute__((target("avx512f,avx512vl,fma")))

namespace {

// The patterns of lo and hi with half a float's last place added: their
// bits from FloatShift up number the cells (FloatShift in idct.h).
struct Cells {
    __m512i Lo, Hi;
};

CEREVANE_AVX512 inline Cells CellsAround(__m512d s, __m512d E) {
    const __m512i half = _mm512_set1_epi64(HalfFloatStep);
    return {_mm512_add_epi64(_mm512_castpd_si512(_mm512_sub_pd(s, E)), half),
            _mm512_add_epi64(_mm512_castpd_si512(_mm512_add_pd(s, E)), half)};
}

CEREVANE_AVX512 inline Cells StepCells(__m512d S, __m512d P, __m512d K, __m512d E) {
    return CellsAround(_mm512_fmadd_pd(P, K, S), E);
}

CEREVANE_AVX512 inline __m512i CellBits() { return _mm512_set1_epi64(-(1ll << FloatShift)); }

// The centre of the cell of s itself. Where the step is decided, that is
// the cell of lo and hi too, as lo <= s <= hi (each is s - E, s or s + E
// rounded to double): one addition fewer on the way to the next step.
CEREVANE_AVX512 inline __m512d RoundedSum(__m512d s) {
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_add_epi64(_mm512_castpd_si512(s), _mm512_set1_epi64(HalfFloatStep)), CellBits()));
}

CEREVANE_AVX512 inline __m512d Rounded(const Cells& cells) {
    return _mm512_castsi512_pd(_mm512_and_si512(cells.Hi, CellBits()));
}

// Gathers in `differ` the bits where the patterns differ: the lanes are
// undecided where that reaches the cell bits (Undecided).
CEREVANE_AVX512 inline void Mark(__m512i& differ, const Cells& cells) {
    differ = _mm512_ternarylogic_epi64(differ, cells.Lo, cells.Hi, 0xF6);   // a | (b ^ c)
}

CEREVANE_AVX512 inline unsigned Undecided(__m512i differ) { return _mm512_test_epi64_mask(differ, CellBits()); }

CEREVANE_AVX512 inline unsigned Undecided(const Cells& cells) {
    return Undecided(_mm512_xor_si512(cells.Lo, cells.Hi));
}

// The sums of one row (x in the lanes) while only v = 0 terms count, the
// DC's among them.
CEREVANE_AVX512 __m512d RowSums(const int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms, double& B,
                                unsigned& redone) {
    __m512d row = _mm512_setzero_pd();
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);   // u, with v = 0
        const IdctTerm term = NextTerm(F, place, B);
        // A chain of additions from term to term, one vector wide: the
        // next sums come from s, beside the test rather than behind it.
        const __m512d s = _mm512_fmadd_pd(_mm512_set1_pd(term.P), _mm512_load_pd(d.Row[place]), row);
        const Cells cells = CellsAround(s, _mm512_set1_pd(term.E));
        __m512d next = RoundedSum(s);
        if (const unsigned undecided = Undecided(cells)) {
            alignas(64) double before[8], after[8];
            _mm512_store_pd(before, row);
            _mm512_store_pd(after, next);
            redone += RedoRow(CoefficientAt(F, place), place, undecided, before, after);
            next = _mm512_load_pd(after);
        }
        row = next;
    }
    return row;
}

// One term over every column, for a term where some step is undecided:
// the steps again, lane by lane, from the sums before the term (at
// [x][y]) into those after it. Out of line, so that the sums of the
// common path never leave their registers.
CEREVANE_AVX512 __attribute__((noinline)) unsigned RedoTerm(int32_t f, int place, const double (&K)[8][8],
                                                            __m512d P, __m512d E, const double (&before)[8][8],
                                                            double (&after)[8][8]) {
    uint8_t undecided[8];
    for (int x = 0; x < 8; ++x) {
        const Cells cells = StepCells(_mm512_load_pd(before[x]), P, _mm512_load_pd(K[x]), E);
        undecided[x] = static_cast<uint8_t>(Undecided(cells));
        _mm512_store_pd(after[x], Rounded(cells));
    }
    return RedoColumns(f, place, undecided, before, after);
}

// Samples of a column (y in the lanes), SampleBias in idct.h: the low
// halves of S / 4 + SampleBias.
CEREVANE_AVX512 inline void StoreColumn(__m512d S, int32_t (&column)[8]) {
    const __m512d biased = _mm512_fmadd_pd(S, _mm512_set1_pd(0.25), _mm512_set1_pd(SampleBias));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(column), _mm512_cvtepi64_epi32(_mm512_castpd_si512(biased)));
}

// The sums of every column, x in the vectors and y in the lanes. They are
// named one by one, not an array, so that GCC keeps them in registers from
// the first term to the last (an array of vectors it keeps in memory, and
// stores after every term).
struct Columns {
    __m512d X0, X1, X2, X3, X4, X5, X6, X7;
};

// op(sums of column x, x) for every x in turn.
template <typename Op>
CEREVANE_AVX512 inline void ForEachColumn(Columns& c, Op&& op) {
    op(c.X0, 0);
    op(c.X1, 1);
    op(c.X2, 2);
    op(c.X3, 3);
    op(c.X4, 4);
    op(c.X5, 5);
    op(c.X6, 6);
    op(c.X7, 7);
}

// The first sums of every column: the row's.
CEREVANE_AVX512 inline Columns FromRow(__m512d row) {
    Columns S;
    ForEachColumn(S, [&](__m512d& s, int x) CEREVANE_AVX512 { s = _mm512_permutexvar_pd(_mm512_set1_epi64(x), row); });
    return S;
}

// One term's steps in every column, K its values: the bits of its
// undecided steps gathered in `undecided`.
CEREVANE_AVX512 inline void StepColumns(Columns& S, __m512d P, const double (&K)[8][8], __m512d E,
                                        __m512i& undecided) {
    ForEachColumn(S, [&](__m512d& s, int x) CEREVANE_AVX512 {
        const Cells cells = StepCells(s, P, _mm512_load_pd(K[x]), E);
        Mark(undecided, cells);
        s = Rounded(cells);
    });
}

// One term over every column with the test after it: its undecided steps
// done again in extended precision. Returns the steps redone.
CEREVANE_AVX512 inline unsigned TermTested(const int32_t (&F)[8][8], const IdctDoubleTables& d, int place, double& B,
                                           Columns& S) {
    const IdctTerm term = NextTerm(F, place, B);
    const __m512d P = _mm512_set1_pd(term.P), E = _mm512_set1_pd(term.E);
    const double (&K)[8][8] = d.Term[place];
    Columns next = S;
    __m512i undecided = _mm512_setzero_si512();
    StepColumns(next, P, K, E, undecided);
    unsigned redone = 0;
    if (Undecided(undecided) != 0) {
        alignas(64) double before[8][8], after[8][8];
        ForEachColumn(S, [&](__m512d& s, int x) CEREVANE_AVX512 { _mm512_store_pd(before[x], s); });
        redone = RedoTerm(CoefficientAt(F, place), place, K, P, E, before, after);
        ForEachColumn(next, [&](__m512d& s, int x) CEREVANE_AVX512 { s = _mm512_load_pd(after[x]); });
    }
    S = next;
    return redone;
}

// The terms of `places` (v > 0) over every column, without a test between
// them: the bits of every undecided step gathered in `undecided`.
CEREVANE_AVX512 inline void TermsUntested(const int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t places,
                                          double& B, Columns& S, __m512i& undecided) {
    for (uint64_t m = places; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);
        const IdctTerm term = NextTerm(F, place, B);
        StepColumns(S, _mm512_set1_pd(term.P), d.Term[place], _mm512_set1_pd(term.E), undecided);
    }
}

// Every term over every column, testing only the (4, 4) term as it goes
// (its undecided steps are done again at once, counted in `redone`): true
// when no other step was left undecided, and the sums in S are then those
// of the definition. Otherwise S holds nothing of use.
CEREVANE_AVX512 inline bool AllColumnsDecided(const int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms,
                                              double B, Columns& S, unsigned& redone) {
    const uint64_t columnTerms = terms & ~uint64_t{0xFF};
    __m512i undecided = _mm512_setzero_si512();   // over all the untested terms
    TermsUntested(F, d, columnTerms & (HalfTerm - 1), B, S, undecided);
    if ((columnTerms & HalfTerm) != 0) redone += TermTested(F, d, HalfTermPlace, B, S);
    TermsUntested(F, d, columnTerms & ~(2 * HalfTerm - 1), B, S, undecided);
    return Undecided(undecided) == 0;
}

// The same term by term, each term's undecided steps done again in
// extended precision before the next term: the sums into `sums`, the
// steps redone returned.
CEREVANE_AVX512 __attribute__((noinline)) unsigned ColumnsTermByTerm(const int32_t (&F)[8][8],
                                                                     const IdctDoubleTables& d, uint64_t terms,
                                                                     double B, __m512d row, double (&sums)[8][8]) {
    unsigned redone = 0;
    Columns S = FromRow(row);
    for (uint64_t m = terms & ~uint64_t{0xFF}; m != 0; m &= m - 1) redone += TermTested(F, d, __builtin_ctzll(m), B, S);
    ForEachColumn(S, [&](__m512d& s, int x) CEREVANE_AVX512 { _mm512_store_pd(sums[x], s); });
    return redone;
}

// Every column from the row's sums on, then the samples. Other steps the
// bound leaves undecided are rare (a block in thousands has one), so the
// other terms go without a test between them, and only a block that had
// one is done again term by term.
CEREVANE_AVX512 unsigned ColumnSums(int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms, double B,
                                    __m512d row) {
    unsigned redone = 0;
    Columns S = FromRow(row);
    if (__builtin_expect(AllColumnsDecided(F, d, terms, B, S, redone), 1)) {
        // F is read no more: the samples go in from the registers.
        ForEachColumn(S, [&](__m512d& s, int x) CEREVANE_AVX512 { StoreColumn(s, F[x]); });
        return redone;
    }
    alignas(64) double sums[8][8];
    redone = ColumnsTermByTerm(F, d, terms, B, row, sums);
    for (int x = 0; x < 8; ++x) StoreColumn(_mm512_load_pd(sums[x]), F[x]);
    return redone;
}

}  // namespace

CEREVANE_AVX512 unsigned InverseDctAvx512(int32_t (&F)[8][8], uint64_t terms) {
    const IdctDoubleTables& d = IdctDouble;
    unsigned redone = 0;
    double B = 0.0;
    const __m512d row = RowSums(F, d, terms, B, redone);
    if ((terms & ~uint64_t{0xFF}) != 0) {
        redone += ColumnSums(F, d, terms, B, row);
        // GCC leaves the vectors' upper halves in use on the way out of
        // ColumnSums, and SSE code that follows then runs slower on this
        // kind of CPU (the double path, 4.5 times as long).
        _mm256_zeroupper();
    } else {
        alignas(64) double sums[8];
        _mm512_store_pd(sums, row);
        StoreRows(sums, F);
    }
    return redone;
}

#endif
