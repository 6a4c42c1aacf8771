// The inverse DCT in double precision with AVX2 and FMA: four sums to a
// vector, each step a fused multiply-add whose rounding to single the
// error bound of idct_double.cpp decides. Compiled for any x86-64; only
// these functions use AVX2, and only on a CPU that has it.
#include "decoder/idct.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define CEREVANE_AVX2 __attribute__((target("avx2,fma")))

namespace {

CEREVANE_AVX2 uint64_t NonZeroTermsAvx2(const int32_t (&F)[8][8]) {
    uint64_t places = 0;   // bit u * 8 + v
    for (int u = 0; u < 8; ++u) {
        const __m256i column = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(F[u]));
        const __m256i zero = _mm256_cmpeq_epi32(column, _mm256_setzero_si256());
        places |= uint64_t{~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(zero))) & 0xFFu} << (8 * u);
    }
    return TransposeBits(places);
}

// One step of four sums; the lanes where the bound does not decide the
// rounding are marked.
CEREVANE_AVX2 inline __m256d Step(__m256d S, __m256d P, __m256d K, __m256d E, unsigned& undecided) {
    const __m256d s = _mm256_fmadd_pd(P, K, S);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(s, E));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(s, E));
    undecided = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(lo, hi)));
    return _mm256_cvtps_pd(lo);
}

// The sums of one row (x in the lanes of two vectors), while only v = 0
// terms count.
CEREVANE_AVX2 void RowSums(const IdctPlan& plan, const IdctDoubleTables& d, double (&row)[8]) {
    __m256d sums[2] = {_mm256_set1_pd(plan.Start), _mm256_set1_pd(plan.Start)};
    for (int i = 0; i < plan.RowTerms; ++i) {
        const IdctTerm& term = plan.Term[i];
        const __m256d P = _mm256_set1_pd(term.P), E = _mm256_set1_pd(term.E);
        unsigned low, high;
        const __m256d next[2] = {Step(sums[0], P, _mm256_load_pd(&d.Row[term.Place][0]), E, low),
                                 Step(sums[1], P, _mm256_load_pd(&d.Row[term.Place][4]), E, high)};
        if ((low | high) != 0) {
            alignas(32) double before[8], after[8];
            for (int h = 0; h < 2; ++h) {
                _mm256_store_pd(&before[4 * h], sums[h]);
                _mm256_store_pd(&after[4 * h], next[h]);
            }
            RedoRow(term, low | high << 4, before, after);
            for (int h = 0; h < 2; ++h) sums[h] = _mm256_load_pd(&after[4 * h]);
        } else {
            sums[0] = next[0];
            sums[1] = next[1];
        }
    }
    _mm256_storeu_pd(&row[0], sums[0]);
    _mm256_storeu_pd(&row[4], sums[1]);
}

// One term over every column: the sums at [x][y], two vectors a column.
CEREVANE_AVX2 void ColumnStep(const IdctTerm& term, const double (&K)[8][8], const double (&before)[8][8],
                              double (&after)[8][8]) {
    const __m256d P = _mm256_set1_pd(term.P), E = _mm256_set1_pd(term.E);
    uint8_t undecided[8];
    unsigned any = 0;
    for (int x = 0; x < 8; ++x) {
        unsigned low, high;
        _mm256_store_pd(&after[x][0], Step(_mm256_load_pd(&before[x][0]), P, _mm256_load_pd(&K[x][0]), E, low));
        _mm256_store_pd(&after[x][4], Step(_mm256_load_pd(&before[x][4]), P, _mm256_load_pd(&K[x][4]), E, high));
        undecided[x] = static_cast<uint8_t>(low | high << 4);
        any |= undecided[x];
    }
    if (any != 0) RedoColumns(term, undecided, before, after);
}

// Samples of half a column (y in the lanes); a sum beyond the 32-bit
// range converts to 0x80000000 and is done again on its own.
CEREVANE_AVX2 void StoreHalfColumn(const double* sums, int32_t* samples) {
    const __m256d S = _mm256_load_pd(sums);
    const __m128i converted = _mm256_cvtpd_epi32(_mm256_fmadd_pd(S, _mm256_set1_pd(0.25), _mm256_set1_pd(128.0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), converted);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(converted, _mm_set1_epi32(INT32_MIN))) == 0) return;
    for (int i = 0; i < 4; ++i) samples[i] = SampleFromDouble(static_cast<float>(sums[i]));
}

// Every column from the row's sums on.
CEREVANE_AVX2 void ColumnSums(const IdctPlan& plan, const IdctDoubleTables& d, const double (&row)[8],
                              int32_t (&F)[8][8]) {
    alignas(32) double sums[2][8][8];   // before and after a term, by turns
    for (int x = 0; x < 8; ++x) {
        const __m256d start = _mm256_set1_pd(row[x]);
        _mm256_store_pd(&sums[0][x][0], start);
        _mm256_store_pd(&sums[0][x][4], start);
    }
    int now = 0;
    for (int i = plan.RowTerms; i < plan.Terms; ++i, now ^= 1) {
        const IdctTerm& term = plan.Term[i];
        ColumnStep(term, d.Term[term.Place], sums[now], sums[now ^ 1]);
    }
    for (int x = 0; x < 8; ++x)
        for (int h = 0; h < 2; ++h) StoreHalfColumn(&sums[now][x][4 * h], &F[x][4 * h]);
}

}  // namespace

CEREVANE_AVX2 void InverseDctAvx2(int32_t (&F)[8][8]) {
    IdctPlan plan;
    const uint64_t stepsBefore = IdctFallbacks.Steps;
    PlanInverseDct(F, NonZeroTermsAvx2(F), plan);
    const IdctDoubleTables& d = IdctDoubleCosines();
    double row[8];
    RowSums(plan, d, row);
    if (plan.Terms > plan.RowTerms)
        ColumnSums(plan, d, row, F);
    else
        StoreRows(row, F);
    if (IdctFallbacks.Steps != stepsBefore) ++IdctFallbacks.Blocks;
}

#endif
