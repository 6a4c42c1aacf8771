// The inverse DCT in extended precision throughout: the path every other
// one answers to, and the one they hand their undecided steps to.
#include "decoder/idct.h"

#include <cstring>

#include "decoder/extended_cosine.h"

// The cosines are the bits that the C library's cosl gives on the x87
// (ExtendedCosine, which a test recomputes there), on every target: they
// need no mathematics library at run time, and they are the same bits
// whichever library a machine has.
#if !defined(CEREVANE_SOFT_EXTENDED)
namespace {

struct CosineTable {
    Extended Value[8][8];
};

// The x87's 80-bit format in memory: the significand, then the sign and
// the exponent.
long double FromBits(const SoftExtended& bits) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &bits.Significand, sizeof bits.Significand);
    std::memcpy(bytes + sizeof bits.Significand, &bits.SignExponent, sizeof bits.SignExponent);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

CosineTable MakeCosines() {
    CosineTable table{};
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) table.Value[p][f] = FromBits(ExtendedCosine[p][f]);
    return table;
}

}  // namespace
#endif

const Extended (&ExtendedCosines())[8][8] {
#if defined(CEREVANE_SOFT_EXTENDED)
    return ExtendedCosine;
#else
    static const CosineTable table = MakeCosines();
    return table.Value;
#endif
}

const ExtendedTables<Extended>& IdctExtendedTables() {
    static const ExtendedTables<Extended> tables = MakeExtendedTables(ExtendedCosines());
    return tables;
}

unsigned InverseDctX87(int32_t (&F)[8][8], uint64_t terms) {
    ExactInverseDct(IdctExtendedTables(), F, terms);
    return 0;
}

int32_t FlatSampleExactly(int32_t dc) {
    // The DC's term alone, added to a sum of 0; a zero term is skipped.
    const float S = dc == 0 ? 0.0f : AddTermExactly(IdctExtendedTables(), 0.0f, dc, 0, 0, 0, 0);
    return SampleExactly<Extended>(S);
}
