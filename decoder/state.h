// The decoder state: every table and working value of the splash decoder,
// in one program-wide instance. It is all zero at program start
// (ResetDecoder); the marker readers fill the header records and tables,
// the entropy decoder and the block reconstruction keep their running
// values here, and the splash driver reads the picture size and each
// finished block.
#pragma once

#include <cstddef>
#include <cstdint>

// Limits of the tables: they bound what a file can ask for.
constexpr int QuantTableSlots = 4;       // Tq, quantization table destination identifier: 0..3
constexpr int HuffClasses = 2;           // Tc, table class: 0 = DC, 1 = AC
constexpr int HuffTableSlots = 2;        // Th, Huffman table destination identifier: 0..1 in baseline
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
    int16_t Units;                       // of the densities: 0 none (aspect ratio), 1 dots/inch, 2 dots/cm
    int16_t XDensity;                    // Xdensity, horizontal pixel density
    int16_t YDensity;                    // Ydensity, vertical pixel density
    int16_t XThumbnail;                  // Xthumbnail, thumbnail width in pixels
    int16_t YThumbnail;                  // Ythumbnail, thumbnail height in pixels
};

// T.81 B.2.2 frame header, and the restart interval of B.2.4.4.
struct FrameRecord {
    int16_t Precision;                   // P, sample precision in bits
    int16_t Width;                       // X, samples per line (a word: 0x8000 and above are negative)
    int16_t Height;                      // Y, number of lines
    int16_t ComponentCount;              // Nf, number of image components in frame
    int32_t RestartInterval;             // Ri, restart interval in MCUs, sign-extended
};

struct ComponentEntry {
    int16_t Id;                          // Ci, component identifier
    int16_t HSampling;                   // Hi, horizontal sampling factor
    int16_t VSampling;                   // Vi, vertical sampling factor
    int16_t QuantSelector;               // Tqi, quantization table destination selector
};

struct ScanComponentEntry {
    int16_t Id;                          // Csj, scan component selector
    int16_t DcSelector;                  // Tdj, DC entropy coding table destination selector
    int16_t AcSelector;                  // Taj, AC entropy coding table destination selector
};

// The bit reader of the entropy-coded data (T.81 F.2.2.5 NEXTBIT), which
// reads ahead: the file a chunk at a time, and up to 64 bits of data.
// The data bytes are what T.81's byte-by-byte reader delivers (stuffed
// zeros and markers taken out). Most take one byte of the file each; the
// reader notes only those that take another number (entropy.cpp works
// out the byte-by-byte reader's position from them when it is asked for).
constexpr int32_t ScanChunkSize = 4096;

// A block decoded from nothing but zero bits, as every block is once the
// reading is past the end of the file and the window holds only zeros:
// what it puts (the coefficient's place k and value, in order), and the
// window's count and the data bytes taken after it. It is the same for
// the same count at its start, so it is kept by that count (0..64).
struct ZeroBitsBlock {
    bool Known;
    uint8_t Puts;
    uint8_t Place[64];
    int32_t Value[64];
    int32_t CountAfter;
    uint64_t BytesTakenAfter;   // beyond those taken before it
};
constexpr int32_t IrregularRingSize = 16;   // more than the 8 data bytes Bits holds
struct ScanReader {
    bool Started;                    // a bit was asked for since the decoder was reset
    uint64_t Bits;                   // data bits not yet delivered, the next one highest:
    int32_t BitCount;                // BitCount of them in the high bits, zeros below
    uint64_t BytesTaken;             // data bytes put into Bits since the scan began
    int32_t StartPosition;           // of the first byte of the data
    // The data bytes that took other than one file byte, the latest at
    // [(IrregularCount - 1) % IrregularRingSize]: the number of the data
    // byte, and the file bytes taken beyond one per data byte by it and
    // all before it (a byte past the end of the file takes none: -1).
    uint32_t IrregularByte[IrregularRingSize];
    int32_t IrregularExtra[IrregularRingSize];
    uint32_t IrregularCount;
    // File bytes read ahead: Raw[RawNext..RawLength) are still to look at;
    // RawPosition is the position of Raw[0]. Behind RawLength Raw holds
    // zeros, as the file reads past its end.
    uint8_t Raw[ScanChunkSize + 8];
    int32_t RawNext;
    int32_t RawLength;
    int32_t RawPosition;
    bool FileEnded;                  // the last read found the end of the file
    // Past the end of the file every data byte is 0 and takes no file
    // byte: from data byte ZerosFrom on, none is noted one by one, and
    // the position stays at ZerosPosition.
    bool PastTheEnd;
    uint64_t ZerosFrom;
    int32_t ZerosPosition;
    ZeroBitsBlock ZeroBlocks[65];    // by the window's count at the block's start
};

// T.81 F.2.2.3 DECODE by table: the first LookupBits of the code window
// give the symbol and its length, or send the search on to a second table
// for the six bits behind them. Entry layout: see entropy.cpp.
constexpr int LookupBits = 10;
constexpr int SecondBits = 16 - LookupBits;
constexpr int QuickBits = 12;   // an AC code and its bits in one look-up
struct HuffLookup {
    uint16_t First[1 << LookupBits];
    uint16_t Second[HuffEntries][1 << SecondBits];   // one per prefix of a longer code
};

// The samples of blocks whose only coefficient is the DC, by the DC value,
// direct-mapped on its low bits: such blocks are common in a picture, and
// one value gives one sample at all 64 places. All zero is a valid memo
// (DC 0 gives 128 at entry 0; no other entry matches a DC of 0).
constexpr int FlatMemoSize = 256;
struct FlatSampleMemo {
    int32_t Dc[FlatMemoSize];
    uint32_t SampleOver128[FlatMemoSize];   // the sample - 128, modulo 2^32
};

// Dequantisation on the way out of the entropy decoder, for zig-zag
// position k: Q(0, k) as the scan began (no DQT segment can follow SOS),
// the place of F(ZigZagColumn[k], ZigZagRow[k]) in memory (u * 8 + v),
// and the term's bit (v * 8 + u), 0 where Q is 0 (entropy.cpp).
struct DequantPlace {
    int32_t Q;
    uint32_t Memory;
    uint64_t Term;
};

// The last marker check of any reader: where it read, what, and how many
// of the two bytes were there. Not part of the decoding: it lets a failure
// be reported with what was found (splash_report.cpp).
struct MarkerCheckRecord {
    int32_t Position = 0;
    uint8_t Bytes[2] = {};
    int32_t Present = 0;                 // bytes that were in the file, 0..2
    uint8_t AppIdentifier[5] = {};       // an APP0 marker found: the identifier behind it
};

// The drawing loops' working values, from one row of blocks to the next
// (splash.cpp).
struct DrawingLoop {
    int32_t BlockRows = 0;
    int32_t BlockColumns = 0;
    int32_t NextRow = 0;
    int32_t NextColumn = 0;              // of NextRow, when its blocks are decoded in runs
    int64_t LastSeenBlock = -1;          // in raster order, the last with a pixel on the screen
};

// The ways the inverse DCT can go, all giving the same samples: extended
// precision throughout, or double precision (portable; WebAssembly's
// 128-bit vectors; AVX2 with FMA; AVX-512) with each step that a proven
// error bound leaves undecided done again in extended precision.
enum class IdctPath { X87, Double, Simd128, Avx2, Avx512 };
struct IdctChoice {
    IdctPath Path;
    bool Chosen;                         // else the fastest the CPU runs, at the first block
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
    alignas(64) int32_t CoefBlock[8][8];   // a line apart for the vector paths
    int16_t PrevDC;                      // PRED of T.81 F.2.2.1, dequantised
    FlatSampleMemo FlatSamples;          // of the inverse DCT (block.cpp)
    // The path of the inverse DCT: the machine's, chosen once (tools may
    // choose one before the run); ResetDecoder keeps it. Worker threads
    // read it for every block: it has a cache line of its own, which the
    // entropy decoder's writes never take from them.
    alignas(64) IdctChoice InverseDct;

    // The entropy decoder's working state (entropy.cpp): the bit reader,
    // reading ahead, and the code lookup of Huffman tables 0.
    alignas(64) ScanReader Reader;
    HuffLookup Lookup[HuffClasses];
    uint64_t AcPairs[1 << QuickBits];        // one or two short AC codes with their bits
    DequantPlace Dequant[64];

    // The splash driver's (splash.cpp).
    DrawingLoop Loop;
    MarkerCheckRecord LastMarkerCheck;
};
// Sharing a line with the bit reader, the path's choice halved the speed
// of the tool's worker threads (its line moved to the decoding core at
// every refill).
static_assert(offsetof(DecoderState, InverseDct) % 64 == 0 &&
                  offsetof(DecoderState, Reader) >= offsetof(DecoderState, InverseDct) + 64,
              "the inverse DCT's path has a cache line of its own");

extern DecoderState Decoder;
