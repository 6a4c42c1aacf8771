// The decoder state: every table and working value of the splash decoder,
// in one program-wide instance. It is all zero at program start
// (ResetDecoder); the marker readers fill the header records and tables,
// the entropy decoder and the block reconstruction keep their running
// values here, and the splash driver reads the picture size and each
// finished block.
#pragma once

#include <cstdint>

// Limits of the tables: they bound what a file can ask for.
constexpr int QuantTableSlots = 4;       // Tq 0..3
constexpr int HuffClasses = 2;           // Tc 0 = DC, 1 = AC
constexpr int HuffTableSlots = 2;        // Th 0..1
constexpr int HuffEntries = 192;         // at most 191 codes + the terminating zero
constexpr int MaxHuffCodes = HuffEntries - 1;
constexpr int DcSearchEntries = 12;      // the DC search looks at entries 0..11
constexpr int MaxComponents = 3;         // frame components (Nf) and scan components (Ns)

// The low 16 bits of a value as a signed 16-bit integer: the program's
// 16-bit fields wrap around, two's complement, without error.
constexpr int16_t WrapToInt16(uint32_t value) {
    const int32_t low = static_cast<int32_t>(value & 0xFFFFu);
    return static_cast<int16_t>(low < 0x8000 ? low : low - 0x10000);
}

// The JFIF APP0 header.
struct JfifRecord {
    uint8_t Version[2];                  // major, minor, raw
    int16_t Units;
    int16_t XDensity;
    int16_t YDensity;
    int16_t XThumbnail;                  // Xt
    int16_t YThumbnail;                  // Yt
};

// T.81 B.2.2 frame header, and the restart interval of B.2.4.4.
struct FrameRecord {
    int16_t Precision;                   // P
    int16_t Width;                       // X (a word: 0x8000 and above are negative)
    int16_t Height;                      // Y
    int16_t ComponentCount;              // Nf
    int32_t RestartInterval;             // Ri, sign-extended
};

struct ComponentEntry {
    int16_t Id;                          // Ci
    int16_t HSampling;                   // Hi
    int16_t VSampling;                   // Vi
    int16_t QuantSelector;               // Tqi
};

struct ScanComponentEntry {
    int16_t Id;                          // Csj
    int16_t DcSelector;                  // Tdj
    int16_t AcSelector;                  // Taj
};

struct DecoderState {
    JfifRecord JfifInfo;
    int16_t QuantTableCount;
    FrameRecord FrameHeader;
    // Components c = 1..3 are held at [c - 1], in the order the headers list them.
    ComponentEntry ComponentTable[MaxComponents];
    ScanComponentEntry ScanComponentTable[MaxComponents];

    // (Tq, k): k in zig-zag order, as the DQT segment stores the values.
    int16_t QuantTable[QuantTableSlots][64];

    // (Tc, Th, k): T.81 Annex C's HUFFVAL, HUFFSIZE (with its terminating
    // zero) and HUFFCODE, k by increasing code length.
    int16_t HuffVal[HuffClasses][HuffTableSlots][HuffEntries];
    int16_t HuffSize[HuffClasses][HuffTableSlots][HuffEntries];
    int32_t HuffCode[HuffClasses][HuffTableSlots][HuffEntries];

    // (x, y): column, row. The dequantised coefficients in natural order
    // (x = u, y = v) while a block is reconstructed, its samples after.
    int32_t CoefBlock[8][8];
    int16_t PrevDC;                      // PRED of T.81 F.2.2.1, dequantised

    // The bit reader (T.81 F.2.2.5 NEXTBIT).
    int16_t BitsLeft;                    // 0..8 bits of CurrentByte still to deliver
    uint8_t CurrentByte;
    uint8_t NextByte;                    // the byte behind a 0xFF
};

extern DecoderState Decoder;
