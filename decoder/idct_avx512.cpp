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

#include "decoder/block.h"
#include "decoder/idct.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define CEREVANE_AVX512 __attribute__((target("avx512f,avx512vl,fma")))

namespace {

CEREVANE_AVX512 uint64_t NonZeroTermsAvx512(const int32_t (&F)[8][8]) {
    uint64_t places = 0;   // bit u * 8 + v
    for (int i = 0; i < 4; ++i) {
        const __m512i pair = _mm512_loadu_si512(&F[2 * i][0]);   // columns u = 2i, 2i + 1
        places |= uint64_t{_mm512_test_epi32_mask(pair, pair)} << (16 * i);
    }
    return TransposeBits(places);
}

// Lane v of a vector shifted to lane v + n, zeros coming in.
template <int n>
CEREVANE_AVX512 inline __m512d LanesUp(__m512d a) {
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(a), _mm512_setzero_si512(), 8 - n));
}

// PlanInverseDct on vectors, all 64 places at once (a zero coefficient
// adds nothing to B), column u of F to a vector with v in the lanes. B at
// (u, v) sums the terms before it: those of the earlier rows v' < v, and
// those of row v with u' < u. The sums come in another order than the
// scalar plan's, which the bound allows.
CEREVANE_AVX512 void PlanAvx512(const int32_t (&F)[8][8], const IdctDoubleTables& d, IdctPlan& plan) {
    __m512d magnitude[8], columnsBefore[8];
    __m512d running = _mm512_setzero_pd();   // lane v: |P| of row v summed over u' < u
    for (int u = 0; u < 8; ++u) {
        const __m512d P = _mm512_mul_pd(_mm512_load_pd(d.Cuv[u]),
                                        _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(F[u]))));
        _mm512_store_pd(plan.P[u], P);
        magnitude[u] = _mm512_abs_pd(P);
        columnsBefore[u] = running;
        running = _mm512_add_pd(running, magnitude[u]);
    }
    // running now holds the total of each row; the rows before v, summed.
    __m512d rowsBefore = LanesUp<1>(running);
    rowsBefore = _mm512_add_pd(rowsBefore, LanesUp<1>(rowsBefore));
    rowsBefore = _mm512_add_pd(rowsBefore, LanesUp<2>(rowsBefore));
    rowsBefore = _mm512_add_pd(rowsBefore, LanesUp<4>(rowsBefore));
    for (int u = 0; u < 8; ++u) {
        const __m512d B = _mm512_add_pd(rowsBefore, columnsBefore[u]);
        _mm512_store_pd(plan.E[u], _mm512_fmadd_pd(magnitude[u], _mm512_set1_pd(0x1p-50),
                                                   _mm512_mul_pd(B, _mm512_set1_pd(0x1p-51))));
    }
}

// The patterns of lo and hi with half a float's last place added: their
// bits from FloatShift up number the cells (FloatShift in idct.h).
struct Cells {
    __m512i Lo, Hi;
};

CEREVANE_AVX512 inline Cells StepCells(__m512d S, __m512d P, __m512d K, __m512d E) {
    const __m512d s = _mm512_fmadd_pd(P, K, S);
    const __m512i half = _mm512_set1_epi64(HalfFloatStep);
    return {_mm512_add_epi64(_mm512_castpd_si512(_mm512_sub_pd(s, E)), half),
            _mm512_add_epi64(_mm512_castpd_si512(_mm512_add_pd(s, E)), half)};
}

CEREVANE_AVX512 inline __m512i CellBits() { return _mm512_set1_epi64(-(1ll << FloatShift)); }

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
CEREVANE_AVX512 __m512d RowSums(const int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms,
                                const IdctPlan& plan) {
    __m512d row = _mm512_setzero_pd();
    for (uint64_t m = terms & 0xFF; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m);   // u, with v = 0
        const Cells cells = StepCells(row, _mm512_set1_pd(plan.P[place][0]), _mm512_load_pd(d.Row[place]),
                                      _mm512_set1_pd(plan.E[place][0]));
        __m512d next = Rounded(cells);
        if (const unsigned undecided = Undecided(cells)) {
            alignas(64) double before[8], after[8];
            _mm512_store_pd(before, row);
            _mm512_store_pd(after, next);
            RedoRow(CoefficientAt(F, place), place, undecided, before, after);
            next = _mm512_load_pd(after);
        }
        row = next;
    }
    return row;
}

// One term over every column, S[x] with y in the lanes, for a term where
// some step is undecided: the steps again, lane by lane.
CEREVANE_AVX512 __attribute__((noinline)) void RedoTerm(int32_t f, int place, const double (&K)[8][8], __m512d P,
                                                        __m512d E, __m512d (&S)[8]) {
    alignas(64) double before[8][8], after[8][8];
    uint8_t undecided[8];
    for (int x = 0; x < 8; ++x) {
        const Cells cells = StepCells(S[x], P, _mm512_load_pd(K[x]), E);
        undecided[x] = static_cast<uint8_t>(Undecided(cells));
        _mm512_store_pd(before[x], S[x]);
        _mm512_store_pd(after[x], Rounded(cells));
    }
    RedoColumns(f, place, undecided, before, after);
    for (int x = 0; x < 8; ++x) S[x] = _mm512_load_pd(after[x]);
}

// Samples of a column (y in the lanes); a sum beyond the 32-bit range
// converts to 0x80000000 and is done again on its own.
CEREVANE_AVX512 void StoreColumn(__m512d S, int32_t (&column)[8]) {
    const __m256i samples = _mm512_cvtpd_epi32(_mm512_fmadd_pd(S, _mm512_set1_pd(0.25), _mm512_set1_pd(128.0)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(column), samples);
    if (_mm256_cmpeq_epi32_mask(samples, _mm256_set1_epi32(INT32_MIN)) == 0) return;
    alignas(64) double sums[8];
    _mm512_store_pd(sums, S);
    for (int y = 0; y < 8; ++y) column[y] = SampleFromDouble(static_cast<float>(sums[y]));
}

// Every column from the row's sums on, x in the vectors and y in the
// lanes, then the samples.
CEREVANE_AVX512 void ColumnSums(int32_t (&F)[8][8], const IdctDoubleTables& d, uint64_t terms, const IdctPlan& plan,
                                __m512d row) {
    __m512d S[8];
    for (int x = 0; x < 8; ++x) S[x] = _mm512_permutexvar_pd(_mm512_set1_epi64(x), row);
    for (uint64_t m = terms & ~uint64_t{0xFF}; m != 0; m &= m - 1) {
        const int place = __builtin_ctzll(m), u = place & 7, v = place >> 3;
        const __m512d P = _mm512_set1_pd(plan.P[u][v]), E = _mm512_set1_pd(plan.E[u][v]);
        __m512d next[8];
        __m512i undecided = _mm512_setzero_si512();
        for (int x = 0; x < 8; ++x) {
            const Cells cells = StepCells(S[x], P, _mm512_load_pd(d.Term[place][x]), E);
            Mark(undecided, cells);
            next[x] = Rounded(cells);
        }
        if (Undecided(undecided) != 0)
            RedoTerm(CoefficientAt(F, place), place, d.Term[place], P, E, S);
        else
            for (int x = 0; x < 8; ++x) S[x] = next[x];
    }
    for (int x = 0; x < 8; ++x) StoreColumn(S[x], F[x]);
}

// For place n = u * 8 + v of F: the zig-zag position k of (u, v), as an
// index into a pair of the four vectors of 16 (k mod 32), and whether it
// is in the second pair (k >= 32).
struct ReorderTable {
    alignas(64) int32_t Index[64];
    uint16_t SecondPair[4];
};

ReorderTable MakeReorderTable() {
    ReorderTable table{};
    for (int k = 0; k < 64; ++k) {
        const int n = ZigZagColumn[k] * 8 + ZigZagRow[k];
        table.Index[n] = k & 31;
        if (k >= 32) table.SecondPair[n / 16] = static_cast<uint16_t>(table.SecondPair[n / 16] | 1u << (n % 16));
    }
    return table;
}

const ReorderTable Reorder = MakeReorderTable();

}  // namespace

CEREVANE_AVX512 void DequantiseAvx512(const int32_t (&ZigZagCoef)[64], uint64_t written, const int16_t (&Q)[64],
                                      int32_t (&F)[8][8]) {
    __m512i product[4];
    for (int i = 0; i < 4; ++i) {
        const __m512i q = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&Q[16 * i])));
        const __mmask16 lanes = static_cast<__mmask16>(written >> (16 * i));
        product[i] = _mm512_mullo_epi32(_mm512_maskz_loadu_epi32(lanes, &ZigZagCoef[16 * i]), q);
    }
    for (int i = 0; i < 4; ++i) {
        const __m512i index = _mm512_load_si512(&Reorder.Index[16 * i]);
        const __m512i first = _mm512_permutex2var_epi32(product[0], index, product[1]);
        const __m512i second = _mm512_permutex2var_epi32(product[2], index, product[3]);
        _mm512_storeu_si512(&F[2 * i][0], _mm512_mask_blend_epi32(Reorder.SecondPair[i], first, second));
    }
}

CEREVANE_AVX512 void InverseDctAvx512(int32_t (&F)[8][8]) {
    const IdctDoubleTables& d = IdctDoubleCosines();
    const uint64_t terms = NonZeroTermsAvx512(F);
    if (terms <= 1) {
        StoreFlat(terms != 0 ? DcSum(F[0][0]) : 0.0f, F);
    } else {
        IdctPlan plan;
        PlanAvx512(F, d, plan);
        const __m512d row = RowSums(F, d, terms, plan);
        if ((terms & ~uint64_t{0xFF}) != 0) {
            ColumnSums(F, d, terms, plan, row);
        } else {
            alignas(64) double sums[8];
            _mm512_store_pd(sums, row);
            StoreRows(sums, F);
        }
    }
}

#endif
