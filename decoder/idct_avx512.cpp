// The inverse DCT in double precision with AVX-512: eight sums to a
// vector, each step a fused multiply-add whose rounding to single the
// error bound of idct_double.cpp decides. Compiled for any x86-64; only
// these functions use AVX-512, and only on a CPU that has it.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand inside its
// own conversion intrinsics for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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

// One step of eight sums, rounded to single on the bit patterns (see
// idct_double.cpp); the lanes where the bound does not decide the rounding
// are marked.
CEREVANE_AVX512 inline __m512d Step(__m512d S, __m512d P, __m512d K, __m512d E, __mmask8& undecided) {
    const __m512d s = _mm512_fmadd_pd(P, K, S);
    const __m512d magnitude = _mm512_abs_pd(s);
    const __m512i lo = _mm512_castpd_si512(_mm512_sub_pd(magnitude, E));
    const __m512i hi = _mm512_castpd_si512(_mm512_add_pd(magnitude, E));
    const __m512i below = _mm512_srli_epi64(_mm512_add_epi64(lo, _mm512_set1_epi64(HalfFloatStep - 1)), FloatShift);
    const __m512i above = _mm512_srli_epi64(_mm512_add_epi64(hi, _mm512_set1_epi64(HalfFloatStep)), FloatShift);
    undecided = _mm512_cmpneq_epi64_mask(below, above);
    return _mm512_castsi512_pd(_mm512_ternarylogic_epi64(_mm512_slli_epi64(above, FloatShift), _mm512_castpd_si512(s),
                                                         _mm512_set1_epi64(SignBit), 0xF8));   // a | (b & c)
}

// The sums of one row (x in the lanes), while only v = 0 terms count.
CEREVANE_AVX512 __m512d RowSums(const IdctPlan& plan, const IdctDoubleTables& d) {
    __m512d row = _mm512_set1_pd(plan.Start);
    for (int i = 0; i < plan.RowTerms; ++i) {
        const IdctTerm& term = plan.Term[i];
        __mmask8 undecided;
        __m512d next = Step(row, _mm512_set1_pd(term.P), _mm512_load_pd(d.Row[term.Place]), _mm512_set1_pd(term.E),
                            undecided);
        if (undecided != 0) {
            alignas(64) double before[8], after[8];
            _mm512_store_pd(before, row);
            _mm512_store_pd(after, next);
            RedoRow(term, undecided, before, after);
            next = _mm512_load_pd(after);
        }
        row = next;
    }
    return row;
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

// Every column from the row's sums on, x in the vectors and y in the lanes.
CEREVANE_AVX512 void ColumnSums(const IdctPlan& plan, const IdctDoubleTables& d, __m512d row, int32_t (&F)[8][8]) {
    __m512d S[8];
    for (int x = 0; x < 8; ++x) S[x] = _mm512_permutexvar_pd(_mm512_set1_epi64(x), row);
    for (int i = plan.RowTerms; i < plan.Terms; ++i) {
        const IdctTerm& term = plan.Term[i];
        const double(&K)[8][8] = d.Term[term.Place];
        const __m512d P = _mm512_set1_pd(term.P), E = _mm512_set1_pd(term.E);
        __m512d next[8];
        uint8_t undecided[8];
        unsigned any = 0;
        for (int x = 0; x < 8; ++x) {
            __mmask8 lanes;
            next[x] = Step(S[x], P, _mm512_load_pd(K[x]), E, lanes);
            undecided[x] = lanes;
            any |= lanes;
        }
        if (any != 0) {
            alignas(64) double before[8][8], after[8][8];
            for (int x = 0; x < 8; ++x) {
                _mm512_store_pd(before[x], S[x]);
                _mm512_store_pd(after[x], next[x]);
            }
            RedoColumns(term, undecided, before, after);
            for (int x = 0; x < 8; ++x) next[x] = _mm512_load_pd(after[x]);
        }
        for (int x = 0; x < 8; ++x) S[x] = next[x];
    }
    for (int x = 0; x < 8; ++x) StoreColumn(S[x], F[x]);
}

}  // namespace

CEREVANE_AVX512 void InverseDctAvx512(int32_t (&F)[8][8]) {
    IdctPlan plan;
    const uint64_t stepsBefore = IdctFallbacks.Steps;
    PlanInverseDct(F, NonZeroTermsAvx512(F), plan);
    const IdctDoubleTables& d = IdctDoubleCosines();
    const __m512d row = RowSums(plan, d);
    if (plan.Terms > plan.RowTerms) {
        ColumnSums(plan, d, row, F);
    } else {
        alignas(64) double sums[8];
        _mm512_store_pd(sums, row);
        StoreRows(sums, F);
    }
    if (IdctFallbacks.Steps != stepsBefore) ++IdctFallbacks.Blocks;
}

#endif
