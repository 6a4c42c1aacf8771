// SoftExtended and the x87's long double hold the same bits: where long
// double is the x87 format, a value passes between them unchanged.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "decoder/soft_extended.h"

constexpr bool LongDoubleIsX87 = LDBL_MANT_DIG == 64;

// A float's bits, for comparing results bit for bit (and -0 with +0).
inline uint32_t BitsOf(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The x87 layout in memory: the significand in bytes 0..7, sign and
// exponent in bytes 8..9, padding after.
inline long double ToLongDouble(SoftExtended x) {
    static_assert(sizeof(long double) >= 10, "long double holds at least 80 bits");
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x.Significand, 8);
    std::memcpy(bytes + 8, &x.SignExponent, 2);
    long double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline SoftExtended ToSoftExtended(long double value) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value, sizeof value);
    SoftExtended x;
    std::memcpy(&x.Significand, bytes, 8);
    std::memcpy(&x.SignExponent, bytes + 8, 2);
    return x;
}
