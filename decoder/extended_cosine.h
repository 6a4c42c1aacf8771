// The inverse DCT's 64 cosines as the x87 computes them, on every target.
#pragma once

#include "decoder/soft_extended.h"

// ExtendedCosine[p][f] = cos(A(p, f)), A(p, f) = ((2p + 1) f) * pi / 16
// with pi the double nearest 3.14159265358979, the product and the
// quotient rounded to 64 bits, and the cosine by the C library's cosl on
// the x87 (glibc, x86-64).
extern const SoftExtended ExtendedCosine[8][8];
