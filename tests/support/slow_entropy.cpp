/*
 * Block takes a code from Symbol and then its extra bits from Value; both draw on Bit and so share
 * one place in the file, which is why calls must follow the order of the stream.
 */
#include "tests/support/slow_entropy.h"

#include "decoder/entropy.h"
#include "decoder/state.h"

int SlowReader::Bit() {
    if (bitsLeft_ == 0) {
        current_ = Byte();
        bitsLeft_ = 8;
        // 0xFF then 0x00 gives the data byte 0xFF; after any other second byte, the third one
        // supplies the bits.
        if (current_ == 0xFF && Byte() != 0x00) current_ = Byte();
    }
    return (current_ >> --bitsLeft_) & 1;
}

int16_t SlowReader::Symbol(int Class) {
    const int entries = Class == 0 ? 12 : 192;
    int32_t code = 0;
    for (int16_t length = 1; length <= 16; ++length) {
        code = code * 2 + Bit();
        for (int j = 0; j < entries; ++j)
            if (Decoder.HuffSize[Class][0][j] == length && Decoder.HuffCode[Class][0][j] == code)
                return Decoder.HuffVal[Class][0][j];
    }
    return NoSymbol;
}

int32_t SlowReader::Value(int s) {
    uint32_t v = 0;
    int leading = 0;
    for (int i = 0; i < s; ++i) {
        const int bit = Bit();
        if (i == 0) leading = bit;
        v = v * 2u + static_cast<uint32_t>(bit);
    }
    // A leading 0 means a negative value: bits 010 with s = 3 give 2 - 7 = -5.
    if (s >= 1 && leading == 0) v -= (s < 32 ? 1u << s : 0u) - 1u;
    return static_cast<int32_t>(v);
}

ZigZagBlock SlowReader::Block() {
    ZigZagBlock block{};
    const int16_t dc = Symbol(0);
    if (dc == NoSymbol) return block;
    block[0] = Value(dc);
    for (int k = 1; k <= 63;) {
        const int16_t rs = Symbol(1);
        if (rs == NoSymbol) break;
        const int size = rs % 16, run = rs / 16;
        if (size == 0) {
            if (run != 15) break;
            k += 16;
            continue;
        }
        k += run;
        const int32_t value = Value(size);
        // A run can carry k past 63; the value's bits are read all the same, but there is no place
        // to store it.
        if (k <= 63) block[static_cast<size_t>(k)] = value;
        ++k;
    }
    return block;
}
