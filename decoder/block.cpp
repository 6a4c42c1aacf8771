// Block reconstruction: dequantisation, reordering, DC prediction, and the
// choice of the inverse DCT's path (decoder/idct.h says what fixes every
// sample; the paths are in idct_*.cpp).
#include "decoder/block.h"

#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "decoder/entropy.h"
#include "decoder/idct.h"
#include "decoder/state.h"

const uint8_t ZigZagColumn[64] = {
    0, 1, 0, 0, 1, 2, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 7,
    6, 5, 4, 3, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 5, 6, 7, 7, 6, 7};
const uint8_t ZigZagRow[64] = {
    0, 0, 1, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6,
    5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 2,
    3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 4, 5, 6, 7, 7, 6, 5, 6, 7, 7};

namespace {

IdctPath PathInUse = IdctPath::X87;
bool PathChosen = false;

bool CpuRuns(IdctPath path) {
#if defined(__x86_64__)
    switch (path) {
    case IdctPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    case IdctPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default:
        return true;
    }
#else
    return path == IdctPath::X87 || path == IdctPath::Double;
#endif
}

// The x87 rounds to the significand that precision control selects;
// every extended-precision step needs all 64 bits.
void SetExtendedPrecision() {
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t control;
    _FPU_GETCW(control);
    if ((control & _FPU_EXTENDED) != _FPU_EXTENDED) {
        control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_EXTENDED);
        _FPU_SETCW(control);
    }
#endif
}

IdctPath Requested(const char* request) {
    const std::string name = request == nullptr ? "" : request;
    if (name == "none") return IdctPath::X87;
    if (name == "double") return IdctPath::Double;
    if (name == "avx2") return IdctPath::Avx2;
    return IdctPath::Avx512;
}

// The program takes the fastest path the CPU runs; tools and tests may
// have chosen another before the first block.
IdctPath InUse() {
    if (!PathChosen) SelectInverseDctPath(nullptr);
    return PathInUse;
}

}  // namespace

IdctPath SelectInverseDctPath(const char* request) {
    SetExtendedPrecision();
    // From the request down to the first path this CPU runs; the double
    // path runs everywhere.
    IdctPath path = Requested(request);
    while (!CpuRuns(path)) path = static_cast<IdctPath>(static_cast<int>(path) - 1);
    PathInUse = path;
    PathChosen = true;
    return path;
}

const char* InverseDctPath() {
    switch (InUse()) {
    case IdctPath::X87: return ExtendedPathName;
    case IdctPath::Double: return "double";
    case IdctPath::Avx2: return "avx2";
    case IdctPath::Avx512: return "avx512";
    }
    return "";
}

void InverseDct() {
    const uint64_t stepsBefore = IdctFallbacks.Steps;
    switch (InUse()) {
    case IdctPath::X87: InverseDctX87(Decoder.CoefBlock); break;
    case IdctPath::Double: InverseDctDouble(Decoder.CoefBlock); break;
#if defined(__x86_64__)
    case IdctPath::Avx2: InverseDctAvx2(Decoder.CoefBlock); break;
    case IdctPath::Avx512: InverseDctAvx512(Decoder.CoefBlock); break;
#else
    case IdctPath::Avx2:
    case IdctPath::Avx512: break;   // never chosen: CpuRuns
#endif
    }
    if (IdctFallbacks.Steps != stepsBefore) ++IdctFallbacks.Blocks;
}

void DecodeBlockCoefficients(int16_t& status) {
    status = 0;
    int32_t ZigZagCoef[64];   // only the entries written are read
    const uint64_t written = DecodeCoefficients(ZigZagCoef);

    // Dequantisation (A.3.4) with table 0 whatever the frame selects, and
    // the reordering to natural order; products keep their low 32 bits.
#if defined(__x86_64__)
    if (InUse() == IdctPath::Avx512) {
        DequantiseAvx512(ZigZagCoef, written, Decoder.QuantTable[0], Decoder.CoefBlock);
    } else
#endif
    {
        // Entries not written are 0 and give 0.
        std::memset(Decoder.CoefBlock, 0, sizeof Decoder.CoefBlock);
        for (uint64_t left = written; left != 0; left &= left - 1) {
            const int k = __builtin_ctzll(left);
            const uint32_t product = static_cast<uint32_t>(ZigZagCoef[k]) *
                                     static_cast<uint32_t>(Decoder.QuantTable[0][k]);
            Decoder.CoefBlock[ZigZagColumn[k]][ZigZagRow[k]] = static_cast<int32_t>(product);
        }
    }

    // F.2.1.3.1 DC prediction on dequantised values: DIFF * Q(0) + the
    // previous block's DC, which is (DIFF + PRED) * Q(0) with one table.
    // The predictor keeps the low 16 bits.
    const uint32_t dc = static_cast<uint32_t>(Decoder.CoefBlock[0][0]) +
                        static_cast<uint32_t>(static_cast<int32_t>(Decoder.PrevDC));
    Decoder.CoefBlock[0][0] = static_cast<int32_t>(dc);
    Decoder.PrevDC = WrapToInt16(dc);
}

void DecodeBlock(int16_t& status) {
    DecodeBlockCoefficients(status);
    InverseDct();
}
