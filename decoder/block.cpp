// Block reconstruction: dequantisation, reordering, DC prediction, and the
// choice of the inverse DCT's path (decoder/idct.h says what fixes every
// sample; the paths are in idct_*.cpp).
#include "decoder/block.h"

#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif
#if defined(__x86_64__)
#if defined(__clang__)
// glibc 2.36's inline functions there return C's _Bool, which GCC takes in
// C++ as well and clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "decoder/entropy.h"
#include "decoder/idct.h"
#include "decoder/state.h"

namespace {


// On x86-64 the C library's record of the CPU: what the dynamic loader
// found at start (features the CPU has and the system saves the state of),
// so that asking costs no CPUID, which a virtual machine traps (some
// microseconds each; GCC's __builtin_cpu_supports would bring in a
// constructor that asks again at every start).
bool CpuRuns(IdctPath path) {
#if defined(__x86_64__)
    switch (path) {
    case IdctPath::Avx512:
        return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512VL);
    case IdctPath::Avx2:
        return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA);
    case IdctPath::Simd128:
        return false;
    default:
        return true;
    }
#elif defined(CEREVANE_WASM_SIMD)
    return path == IdctPath::X87 || path == IdctPath::Double || path == IdctPath::Simd128;
#else
    return path == IdctPath::X87 || path == IdctPath::Double;
#endif
}

IdctPath Requested(const char* request) {
    const std::string name = request == nullptr ? "" : request;
    if (name == "none") return IdctPath::X87;
    if (name == "double") return IdctPath::Double;
    if (name == "simd128") return IdctPath::Simd128;
    if (name == "avx2") return IdctPath::Avx2;
    return IdctPath::Avx512;
}

// The program takes the fastest path the CPU runs; tools and tests may
// have chosen another before the first block.
IdctPath InUse() {
    if (!Decoder.InverseDct.Chosen) SelectInverseDctPath(nullptr);
    return Decoder.InverseDct.Path;
}

// A block of the DC alone: the one sample of its 64 places, looked up by
// the DC value or computed on the path in use and kept.
int32_t FlatSample(int32_t dc, FlatSampleMemo& memo, unsigned& redone) {
    const size_t entry = static_cast<uint32_t>(dc) % FlatMemoSize;
    if (memo.Dc[entry] == dc) return static_cast<int32_t>(memo.SampleOver128[entry] + 128u);
    const int32_t sample = Decoder.InverseDct.Path == IdctPath::X87 ? FlatSampleExactly(dc) : FlatSampleDouble(dc, redone);
    memo.Dc[entry] = dc;
    memo.SampleOver128[entry] = static_cast<uint32_t>(sample) - 128u;
    return sample;
}

}  // namespace

void SetInverseDctFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
    // x87: precision control 64 bits, rounding to nearest.
    fpu_control_t control;
    _FPU_GETCW(control);
    const fpu_control_t wanted = static_cast<fpu_control_t>((control & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) |
                                                            _FPU_EXTENDED | _FPU_RC_NEAREST);
    if (control != wanted) _FPU_SETCW(wanted);
#endif
#if defined(__SSE2__)
    // SSE: rounding to nearest, no flushing to zero, no denormals taken as zero.
    constexpr unsigned RoundingBits = 0x6000, FlushToZero = 0x8000, DenormalsAreZero = 0x0040;
    const unsigned csr = _mm_getcsr();
    const unsigned wantedCsr = csr & ~(RoundingBits | FlushToZero | DenormalsAreZero);
    if (csr != wantedCsr) _mm_setcsr(wantedCsr);
#endif
}

IdctPath SelectInverseDctPath(const char* request) {
    SetInverseDctFloatingPoint();
    // From the request down to the first path this CPU runs; the double
    // path runs everywhere.
    IdctPath path = Requested(request);
    while (!CpuRuns(path)) path = static_cast<IdctPath>(static_cast<int>(path) - 1);
    Decoder.InverseDct = {path, true};
    Decoder.FlatSamples = FlatSampleMemo{};   // each path fills its own
    return path;
}

const char* InverseDctPath() {
    switch (InUse()) {
    case IdctPath::X87: return ExtendedPathName;
    case IdctPath::Double: return "double";
    case IdctPath::Simd128: return "simd128";
    case IdctPath::Avx2: return "avx2";
    case IdctPath::Avx512: return "avx512";
    }
    return "";
}

unsigned TransformBlock(int32_t (&F)[8][8], uint64_t terms, FlatSampleMemo& memo) {
    unsigned redone = 0;
    if (terms <= 1) {
        // F(0, 0) is 0 when no term is left.
        const int32_t sample = FlatSample(F[0][0], memo, redone);
        for (auto& column : F)
            for (int32_t& s : column) s = sample;
    } else {
        switch (InUse()) {
        case IdctPath::X87: redone = InverseDctX87(F, terms); break;
        case IdctPath::Double: redone = InverseDctDouble(F, terms); break;
#if defined(__x86_64__)
        case IdctPath::Avx2: redone = InverseDctAvx2(F, terms); break;
        case IdctPath::Avx512: redone = InverseDctAvx512(F, terms); break;
#else
        case IdctPath::Avx2:
        case IdctPath::Avx512: break;   // never chosen: CpuRuns
#endif
#if defined(CEREVANE_WASM_SIMD)
        case IdctPath::Simd128: redone = InverseDctSimd128(F, terms); break;
#else
        case IdctPath::Simd128: break;   // never chosen: CpuRuns
#endif
        }
    }
    return redone;
}

unsigned InverseDct() { return TransformBlock(Decoder.CoefBlock, NonZeroTerms(Decoder.CoefBlock), Decoder.FlatSamples); }

uint64_t DecodeCoefficientBlock(int32_t (&F)[8][8]) {
    // Dequantisation (A.3.4) with table 0 whatever the frame selects, and
    // the reordering to natural order, on the way out of the entropy
    // decoder. The places the data does not give keep what they held:
    // TransformBlock reads F only at the terms' places and at (0, 0).
    F[0][0] = 0;
    const uint64_t terms = DecodeDequantised(F);
    // F.2.1.3.1 DC prediction on dequantised values: DIFF * Q(0) + the
    // previous block's DC, which is (DIFF + PRED) * Q(0) with one table.
    // The sum keeps its low 32 bits, the predictor the low 16.
    const uint32_t dc = static_cast<uint32_t>(F[0][0]) + static_cast<uint32_t>(static_cast<int32_t>(Decoder.PrevDC));
    F[0][0] = static_cast<int32_t>(dc);
    Decoder.PrevDC = WrapToInt16(dc);
    return (terms & ~uint64_t{1}) | uint64_t{dc != 0};
}

void DecodeBlockCoefficients(int16_t& status) {
    status = 0;
    std::memset(Decoder.CoefBlock, 0, sizeof Decoder.CoefBlock);   // every place the data does not give
    DecodeCoefficientBlock(Decoder.CoefBlock);
}
void DecodeBlock(int16_t& status) {
    status = 0;
    const uint64_t terms = DecodeCoefficientBlock(Decoder.CoefBlock);
    TransformBlock(Decoder.CoefBlock, terms, Decoder.FlatSamples);
}
