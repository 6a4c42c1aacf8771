// The entropy decoder: T.81 F.2.2 for one component, with markers inside
// the data dropped and no restart processing.
#include "decoder/entropy.h"

#include "decoder/state.h"
#include "services/services.h"

int16_t ReadBit() {
    // A byte is fetched only when a bit is needed: after the last block the
    // position stands behind the last byte that delivered a bit, where the
    // EOI check reads.
    if (Decoder.BitsLeft == 0) {
        ReadBytes(&Decoder.CurrentByte, 1);
        Decoder.BitsLeft = 8;
        if (Decoder.CurrentByte == 0xFF) {
            ReadBytes(&Decoder.NextByte, 1);
            // B.1.1.5: 0xFF 0x00 is a stuffed 0xFF. Any other pair is a
            // marker, dropped whole; the byte behind it is taken as data.
            if (Decoder.NextByte != 0x00) ReadBytes(&Decoder.CurrentByte, 1);
        }
    }
    const unsigned mask = 1u << (Decoder.BitsLeft - 1);
    const int16_t bit = (Decoder.CurrentByte & mask) != 0 ? 1 : 0;
    --Decoder.BitsLeft;
    return bit;
}

int16_t DecodeSymbol(int16_t Class) {
    // A valid DC table of baseline data has at most 12 codes (sizes 0..11).
    const int entries = Class == 0 ? DcSearchEntries : HuffEntries;
    const int16_t* size = Decoder.HuffSize[Class][0];
    const int32_t* code = Decoder.HuffCode[Class][0];
    int32_t accumulator = 0;
    // No code is longer than 16 bits: past that nothing can match.
    for (int16_t length = 1; length <= 16; ++length) {
        accumulator = accumulator * 2 + ReadBit();
        // The first matching entry wins, behind a table's terminating zero
        // too (entries an earlier, longer definition left there).
        for (int j = 0; j < entries; ++j)
            if (size[j] == length && code[j] == accumulator) return Decoder.HuffVal[Class][0][j];
    }
    return NoSymbol;
}

int32_t ReceiveExtend(int16_t s) {
    // V, the s bits read, kept to its low 32 bits: a size above 31, which
    // only a corrupt DC table gives, still reads all its bits.
    uint32_t value = 0;
    int16_t leading = 0;   // bit s - 1 of V, the first one read
    for (int16_t i = 0; i < s; ++i) {
        const int16_t bit = ReadBit();
        if (i == 0) leading = bit;
        value = value * 2u + static_cast<uint32_t>(bit);
    }
    // EXTEND: V < 2^(s-1) stands for V - (2^s - 1), here modulo 2^32.
    if (s >= 1 && leading == 0) {
        const uint32_t power = s < 32 ? 1u << s : 0u;   // 2^s modulo 2^32
        value -= power - 1u;
    }
    return static_cast<int32_t>(value);
}

void DecodeCoefficients(int32_t (&ZigZagCoef)[64]) {
    // F.2.2.1: the DC difference, stored as it is; the prediction is added
    // after dequantisation.
    const int16_t dcSize = DecodeSymbol(0);
    if (dcSize == NoSymbol) return;   // no code: the block stays all zero
    ZigZagCoef[0] = ReceiveExtend(dcSize);

    // Figure F.13: RS = run (high four bits) and size (low four bits).
    int k = 1;
    while (k <= 63) {
        const int16_t rs = DecodeSymbol(1);
        if (rs == NoSymbol) return;   // no code: the rest of the block stays zero
        const int16_t s = rs % 16;
        const int16_t r = rs / 16;
        if (s == 0) {
            if (r != 15) return;   // EOB, and any other size-0 symbol alike
            k += 16;               // ZRL
            continue;
        }
        k += r;
        const int32_t value = ReceiveExtend(s);
        // A run past position 63 stores nothing; k then ends the block.
        if (k <= 63) ZigZagCoef[k] = value;
        ++k;
    }
}
