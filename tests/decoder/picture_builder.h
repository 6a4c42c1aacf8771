// A small builder of picture files for the decoder's tests: marker
// segments in any order with any content, blocks of quantised
// coefficients Huffman-coded with given tables, byte stuffing, markers
// inside the data and truncation are all just byte lists put together.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/splash_samples.h"
#include "tests/support/temp_directory.h"

using Bytes = std::vector<uint8_t>;

// Concatenation: Join({Soi(), JfifApp0(), ...}).
Bytes Join(std::initializer_list<Bytes> parts);
Bytes Cut(const Bytes& bytes, size_t length);   // the first `length` bytes

// A Huffman table as a DHT segment gives it: L1..L16 and the symbols.
struct HuffmanSpec {
    std::array<uint8_t, 16> Counts{};
    std::vector<uint8_t> Symbols;
};
// T.81 Annex K, Tables K.3 and K.5: the luminance DC and AC tables.
const HuffmanSpec& LuminanceDc();
const HuffmanSpec& LuminanceAc();

// ---- segments ----
Bytes Marker(uint8_t code);                                        // 0xFF code
Bytes Word(uint16_t value);                                        // high byte first
Bytes Segment(uint8_t code, const Bytes& payload);                 // length = 2 + payload
Bytes SegmentWithLength(uint8_t code, uint16_t length, const Bytes& payload);
Bytes Soi();
Bytes Eoi();
// APP0 with the JFIF identifier, version 1.1, units 1, density 72 x 72,
// an Xt x Yt thumbnail of `thumbnailFill` bytes.
Bytes JfifApp0(uint8_t Xt = 0, uint8_t Yt = 0, uint8_t thumbnailFill = 0x55);
// APP0 with any identifier (5 bytes as given, no zero added) and data.
Bytes App0(const std::string& identifier, const Bytes& data);
// One DQT segment holding the given tables, each with its Pq/Tq byte.
struct QuantSpec {
    uint8_t PqTq = 0;
    std::array<uint8_t, 64> Values{};
};
Bytes Dqt(const std::vector<QuantSpec>& tables);
std::array<uint8_t, 64> Filled(uint8_t value);
// SOF with the given marker code (0xC0 baseline); components as (Ci, HiVi, Tqi).
struct FrameComponent {
    uint8_t Id = 1, HiVi = 0x11, Tq = 0;
};
Bytes Sof(uint8_t code, uint16_t height, uint16_t width,
          const std::vector<FrameComponent>& components = {FrameComponent{}});
Bytes Dht(uint8_t TcTh, const HuffmanSpec& table);
Bytes Dri(uint16_t interval);
// SOS with the given (Csj, TdjTaj) pairs, Ss = 0, Se = 63, Ah/Al = 0.
Bytes Sos(const std::vector<std::array<uint8_t, 2>>& components = {{1, 0x00}});

// ---- entropy-coded data ----
// Quantised coefficients of one block in zig-zag order, entry 0 the DC
// difference.
using ZigZagBlock = std::array<int32_t, 64>;
ZigZagBlock DcOnly(int32_t difference);

class ScanWriter {
public:
    ScanWriter(const HuffmanSpec& dc = LuminanceDc(), const HuffmanSpec& ac = LuminanceAc());
    // Bits, most significant first; a finished 0xFF byte is followed by a
    // stuffed 0x00 unless stuffing is switched off.
    ScanWriter& PutBits(uint32_t value, int count);
    ScanWriter& DcSymbol(uint8_t symbol);
    ScanWriter& AcSymbol(uint8_t symbol);
    // T.81 F.1.2.1.1 / F.1.2.2.1: the low `size` bits of EXTEND's inverse.
    ScanWriter& Amplitude(int32_t value, int size);
    // A whole block: DC size and bits, AC run/size codes with ZRL, EOB
    // when the block ends before position 63.
    ScanWriter& Block(const ZigZagBlock& coefficients);
    ScanWriter& Stuffing(bool on);
    // Fills the current byte with 1-bits (as before a marker).
    ScanWriter& Align();
    // Bytes put in as they are, at a byte boundary (Align first).
    ScanWriter& Raw(const Bytes& bytes);
    // The data, the last byte filled with 1-bits.
    Bytes Finish();

private:
    void Emit(uint8_t byte);
    std::vector<uint32_t> dcCode_, acCode_;
    std::vector<int> dcLength_, acLength_;
    Bytes out_;
    uint32_t pending_ = 0;
    int pendingBits_ = 0;
    bool stuffing_ = true;
};

// The number of bits of |value| (T.81's SSSS category).
int SizeOf(int32_t value);

// ---- whole pictures ----
struct PictureSpec {
    uint16_t Width = 8;
    uint16_t Height = 8;
    std::array<uint8_t, 64> Quant = Filled(1);
    std::vector<ZigZagBlock> Blocks;     // raster order
};
// SOI, JFIF APP0, DQT (table 0), SOF0, DHT DC 0, DHT AC 0 (Annex K
// luminance), SOS: everything in front of the entropy-coded data.
Bytes Headers(const PictureSpec& picture);
Bytes ScanData(const PictureSpec& picture);
// Headers, data, EOI.
Bytes Picture(const PictureSpec& picture);

// ---- files ----
// The host's counters back at zero; defined by the host a test links.
void ResetTestHost();

// Each test runs in a fresh temporary directory made the current one,
// with the services, the decoder state and the scripted host's counters
// back at their start.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::optional<TempDirectory> directory_;
};

// Writes kfxdata.qwt in the current directory.
void WritePicture(const Bytes& bytes);
// Writes the bytes as kfxdata.qwt and opens it for the readers.
void OpenBytes(const Bytes& bytes);
// Writes the bytes as kfxdata.qwt and runs ShowSplash on it.
int16_t RunSplash(const Bytes& bytes);
// The same, with every block's samples gathered (and so every block
// through the inverse DCT).
GatheredSplash RunSplashGathering(const Bytes& bytes);
