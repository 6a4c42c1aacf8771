// The x87's extended precision in portable integer arithmetic, for
// targets whose long double is not the x87 format (WebAssembly's is IEEE
// quad). A SoftExtended holds a value as the x87 does (sign, 15-bit biased
// exponent, 64-bit significand with an explicit integer bit) and rounds
// every product and sum to nearest, ties to even, at 64 bits: the x87 with
// precision control at 64 bits, bit for bit.
//
// Supported range: zeros and normal numbers. Conversions take any finite
// int32, float or double. A product or sum must be zero or normal
// (2^-16382 <= |x| < 2^16384): no denormals, infinities or NaNs. A float
// or double result must be zero or normal in its format, and RoundToInteger
// needs |x| < 2^62. The inverse DCT stays far inside: its terms lie within
// 2^-6 .. 2^31 in magnitude (|F| >= 1, |cos| >= sin(pi / 16)), and a sum
// is zero or within 2^-71 .. 2^37 (it cancels no finer than a term's last
// bit).
// Outside the range a debug build stops at an assertion.
#pragma once

#include <cstdint>

struct SoftExtended {
    // The x87 layout: bit 15 the sign, bits 14..0 the exponent biased by
    // 16383; the value is Significand * 2^(exponent - 16383 - 63).
    uint16_t SignExponent = 0;
    uint64_t Significand = 0;

    constexpr SoftExtended() = default;
    constexpr SoftExtended(uint16_t signExponent, uint64_t significand)
        : SignExponent(signExponent), Significand(significand) {}
    // Exact: every int32, float and double is an extended value.
    explicit SoftExtended(int32_t value);
    explicit SoftExtended(float value);
    explicit SoftExtended(double value);
    // Rounded to nearest, ties to even, as a store to single or double
    // precision.
    explicit operator float() const;
    explicit operator double() const;
};

// Rounded to nearest at 64 bits, ties to even. A sum that cancels to zero
// is +0, as in the default rounding mode.
SoftExtended operator*(SoftExtended a, SoftExtended b);
SoftExtended operator+(SoftExtended a, SoftExtended b);

// The nearest integer, halves to even: lrint in the default rounding mode.
int64_t RoundToInteger(SoftExtended value);

inline bool operator==(SoftExtended a, SoftExtended b) {
    return a.SignExponent == b.SignExponent && a.Significand == b.Significand;
}
inline bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
