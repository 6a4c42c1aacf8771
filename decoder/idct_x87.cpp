// The inverse DCT in extended precision throughout: the path every other
// one answers to, and the one they hand their undecided steps to.
#include "decoder/idct.h"

#if defined(CEREVANE_SOFT_EXTENDED)
#include "decoder/extended_cosine.h"
#endif

#if !defined(CEREVANE_SOFT_EXTENDED)
namespace {

struct CosineTable {
    Extended Value[8][8];
};

CosineTable MakeCosines() {
    CosineTable table{};
    for (int p = 0; p < 8; ++p)
        for (int f = 0; f < 8; ++f) {
            // (2p + 1) f pi is exact at 64 bits (7 bits times 53), and so is
            // the division by 16.
            const Extended argument = static_cast<Extended>((2 * p + 1) * f) * static_cast<Extended>(IdctPi) / 16.0L;
            table.Value[p][f] = std::cos(argument);
        }
    return table;
}

}  // namespace
#endif

const Extended (&ExtendedCosines())[8][8] {
#if defined(CEREVANE_SOFT_EXTENDED)
    // No x87 to compute them: its bits, from a table checked against it.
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
