// Extended-precision arithmetic on integers: each operation forms its
// result exactly (or exactly enough to round it: a sticky bit stands for
// whatever lies below the guard bits) in 128 bits, then rounds once.
#include "decoder/soft_extended.h"

#include <cassert>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr int ExponentBias = 16383;
[[maybe_unused]] constexpr int MaxBiasedExponent = 0x7FFE;   // all ones is infinity or NaN
constexpr uint16_t SignBit = 0x8000u;
constexpr uint64_t TopBit = uint64_t{1} << 63;

// A value as sign, unbiased exponent and significand:
// (-1)^Negative * Significand * 2^(Exponent - 63), Significand zero or
// with bit 63 set.
struct Unpacked {
    bool Negative;
    int32_t Exponent;
    uint64_t Significand;
};

Unpacked Unpack(SoftExtended x) {
    return {(x.SignExponent & SignBit) != 0, static_cast<int32_t>(x.SignExponent & 0x7FFFu) - ExponentBias,
            x.Significand};
}

SoftExtended Zero(bool negative) { return {negative ? SignBit : uint16_t{0}, 0}; }

SoftExtended Pack(bool negative, int32_t exponent, uint64_t significand) {
    if (significand == 0) return Zero(negative);
    assert((significand & TopBit) != 0);
    const int32_t biased = exponent + ExponentBias;
    assert(biased >= 1 && biased <= MaxBiasedExponent && "outside the supported range");
    return {static_cast<uint16_t>((negative ? SignBit : 0u) | static_cast<uint32_t>(biased)), significand};
}

int LeadingZeros(uint64_t x) { return __builtin_clzll(x); }   // x != 0

int LeadingZeros(Uint128 x) {   // x != 0
    const uint64_t high = static_cast<uint64_t>(x >> 64);
    return high != 0 ? LeadingZeros(high) : 64 + LeadingZeros(static_cast<uint64_t>(x));
}

// Round to nearest, ties to even: whether the part kept goes up by one
// unit, given the part cut off, half a unit, and the kept part's last bit.
template <typename Unsigned>
bool RoundsUp(Unsigned cutOff, Unsigned half, bool odd) {
    return cutOff > half || (cutOff == half && odd);
}

// Rounds bits * 2^(exponent - 127), bit 127 set, to a 64-bit significand.
SoftExtended RoundAndPack(bool negative, int32_t exponent, Uint128 bits) {
    uint64_t significand = static_cast<uint64_t>(bits >> 64);
    const uint64_t rest = static_cast<uint64_t>(bits);
    if (RoundsUp(rest, TopBit, (significand & 1u) != 0)) {
        ++significand;
        if (significand == 0) {   // carried out of the top: 2^64 = 2^63 * 2
            significand = TopBit;
            ++exponent;
        }
    }
    return Pack(negative, exponent, significand);
}

// Normalises a nonzero magnitude * 2^(exponent - 127) and rounds it.
SoftExtended NormaliseAndRound(bool negative, int32_t exponent, Uint128 magnitude) {
    const int shift = LeadingZeros(magnitude);
    return RoundAndPack(negative, exponent - shift, magnitude << shift);
}

// magnitude >> shift, with a 1 in the lowest bit if anything nonzero was
// shifted out.
Uint128 ShiftRightSticky(Uint128 magnitude, int32_t shift) {
    if (shift == 0) return magnitude;
    if (shift >= 128) return magnitude != 0 ? 1 : 0;
    const Uint128 kept = magnitude >> shift;
    return kept | ((kept << shift) != magnitude ? 1 : 0);
}

bool MagnitudeLess(const Unpacked& a, const Unpacked& b) {
    if (a.Significand == 0 || b.Significand == 0) return a.Significand < b.Significand;
    return a.Exponent != b.Exponent ? a.Exponent < b.Exponent : a.Significand < b.Significand;
}

// An IEEE binary format: binary32 has 8 exponent and 23 fraction bits,
// binary64 11 and 52.
struct BinaryFormat {
    int ExponentBits;
    int FractionBits;
};

constexpr BinaryFormat Single{8, 23};
constexpr BinaryFormat Double{11, 52};

SoftExtended FromBinary(BinaryFormat format, uint64_t bits) {
    const int fractionBits = format.FractionBits;
    const uint32_t maxField = (uint32_t{1} << format.ExponentBits) - 1;
    const int32_t bias = static_cast<int32_t>(maxField >> 1);
    const bool negative = ((bits >> (format.ExponentBits + fractionBits)) & 1u) != 0;
    const uint32_t field = static_cast<uint32_t>(bits >> fractionBits) & maxField;
    const uint64_t fraction = bits & ((uint64_t{1} << fractionBits) - 1);
    assert(field != maxField && "infinity or NaN");
    if (field == 0 && fraction == 0) return Zero(negative);
    // A denormal is fraction * 2^(1 - bias - fractionBits); a normal number
    // has the implicit integer bit.
    const uint64_t significand = field == 0 ? fraction : fraction | uint64_t{1} << fractionBits;
    const int32_t exponent = (field == 0 ? 1 : static_cast<int32_t>(field)) - bias;
    const int shift = LeadingZeros(significand);
    return Pack(negative, exponent - (shift - (63 - fractionBits)), significand << shift);
}

// The bits of x rounded to the format, nearest, ties to even; the result
// must be zero or a normal number of the format.
uint64_t ToBinary(BinaryFormat format, SoftExtended x) {
    const Unpacked value = Unpack(x);
    const int fractionBits = format.FractionBits;
    uint64_t bits = value.Negative ? uint64_t{1} << (format.ExponentBits + fractionBits) : 0;
    if (value.Significand == 0) return bits;
    // Keep fractionBits + 1 of the 64 bits.
    const int dropped = 63 - fractionBits;
    uint64_t kept = value.Significand >> dropped;
    const uint64_t rest = value.Significand & ((uint64_t{1} << dropped) - 1);
    const uint64_t half = uint64_t{1} << (dropped - 1);
    int32_t exponent = value.Exponent;
    if (RoundsUp(rest, half, (kept & 1u) != 0)) ++kept;
    if (kept == uint64_t{1} << (fractionBits + 1)) {   // carried into the next binade
        kept >>= 1;
        ++exponent;
    }
    const int32_t bias = (int32_t{1} << (format.ExponentBits - 1)) - 1;
    assert(exponent >= 1 - bias && exponent <= bias && "outside the format's normal range");
    return bits | static_cast<uint64_t>(exponent + bias) << fractionBits | (kept & ((uint64_t{1} << fractionBits) - 1));
}

}  // namespace

SoftExtended::SoftExtended(int32_t value) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(static_cast<int64_t>(value))
                                        : static_cast<uint64_t>(value);
    if (magnitude == 0) return;
    const int shift = LeadingZeros(magnitude);
    *this = Pack(negative, 63 - shift, magnitude << shift);
}

SoftExtended::SoftExtended(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    *this = FromBinary(Single, bits);
}

SoftExtended::SoftExtended(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    *this = FromBinary(Double, bits);
}

SoftExtended::operator float() const {
    const uint32_t bits = static_cast<uint32_t>(ToBinary(Single, *this));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

SoftExtended::operator double() const {
    const uint64_t bits = ToBinary(Double, *this);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    const bool negative = x.Negative != y.Negative;
    if (x.Significand == 0 || y.Significand == 0) return Zero(negative);
    // The exact product of the significands, 127 or 128 bits: as numbers
    // in [1, 2) their product lies in [1, 4), bit 127 standing for 2.
    const Uint128 product = static_cast<Uint128>(x.Significand) * y.Significand;
    return NormaliseAndRound(negative, x.Exponent + y.Exponent + 1, product);
}

SoftExtended operator+(SoftExtended a, SoftExtended b) {
    Unpacked x = Unpack(a);
    Unpacked y = Unpack(b);
    if (MagnitudeLess(x, y)) {
        const Unpacked larger = y;
        y = x;
        x = larger;
    }
    if (y.Significand == 0) {   // x + 0 = x; -0 + -0 = -0 but +0 + -0 = +0
        return x.Significand == 0 ? Zero(x.Negative && y.Negative) : a.Significand == 0 ? b : a;
    }
    // Bit 126 stands for 2^Ex, leaving room for a carry; the 63 bits below
    // the larger significand keep the smaller one exact whenever the
    // difference can cancel more than one leading bit, and the sticky bit
    // decides every other case.
    const Uint128 larger = static_cast<Uint128>(x.Significand) << 63;
    const Uint128 smaller = ShiftRightSticky(static_cast<Uint128>(y.Significand) << 63, x.Exponent - y.Exponent);
    if (x.Negative == y.Negative) return NormaliseAndRound(x.Negative, x.Exponent + 1, larger + smaller);
    if (larger == smaller) return Zero(false);
    return NormaliseAndRound(x.Negative, x.Exponent + 1, larger - smaller);
}

int64_t RoundToInteger(SoftExtended value) {
    const Unpacked x = Unpack(value);
    assert((x.Significand == 0 || x.Exponent < 62) && "outside the supported range");
    if (x.Significand == 0 || x.Exponent < -1) return 0;   // |x| < 1/2
    // |x| = Significand * 2^-fractionBits, 2 <= fractionBits <= 64.
    const int fractionBits = 63 - x.Exponent;
    const Uint128 significand = x.Significand;
    uint64_t integer = static_cast<uint64_t>(significand >> fractionBits);
    const Uint128 rest = significand - (static_cast<Uint128>(integer) << fractionBits);
    const Uint128 half = static_cast<Uint128>(1) << (fractionBits - 1);
    if (RoundsUp(rest, half, (integer & 1u) != 0)) ++integer;
    return x.Negative ? static_cast<int64_t>(0u - integer) : static_cast<int64_t>(integer);
}
