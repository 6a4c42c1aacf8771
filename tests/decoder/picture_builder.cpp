/*
 * Builds JPEG files as byte lists and feeds them to the splash decoder. The segment functions
 * return lists that Join strings together, and ScanWriter turns zig-zag blocks into Huffman-coded
 * bits. Picture covers the well-formed case; a test can also combine, swap or cut the parts itself
 * to get a damaged file. The functions at the end write the result under a fixed name in the
 * current directory, which DecoderTest renews for each test.
 */
#include "tests/decoder/picture_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "decoder/splash.h"
#include "services/services.h"
#include "tests/support/picture_files.h"

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A length past the end gives the whole list, so the end iterator stays inside the vector.
Bytes Cut(const Bytes& bytes, size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

const HuffmanSpec& LuminanceDc() {
    static const HuffmanSpec table{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return table;
}

const HuffmanSpec& LuminanceAc() {
    static const HuffmanSpec table{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
         0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
         0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
         0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
         0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
         0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
         0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
         0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
         0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
         0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return table;
}

Bytes Marker(uint8_t code) { return {0xFF, code}; }

Bytes Word(uint16_t value) { return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)}; }

// The length goes out as given, so it may disagree with the payload.
Bytes SegmentWithLength(uint8_t code, uint16_t length, const Bytes& payload) {
    return Join({Marker(code), Word(length), payload});
}

// The length counts its own two bytes but not the marker: a payload of 3 bytes gives 5. The field
// has 16 bits, so it can describe at most 65533 bytes of payload.
Bytes Segment(uint8_t code, const Bytes& payload) {
    return SegmentWithLength(code, static_cast<uint16_t>(2 + payload.size()), payload);
}

Bytes Soi() { return Marker(0xD8); }
Bytes Eoi() { return Marker(0xD9); }

Bytes JfifApp0(uint8_t Xt, uint8_t Yt, uint8_t thumbnailFill) {
    Bytes data = {1, 1, 1, 0, 72, 0, 72, Xt, Yt};
    // Three bytes for each thumbnail pixel: 2 x 3 adds 18 to the nine fixed ones.
    data.resize(data.size() + 3u * Xt * Yt, thumbnailFill);
    // The explicit 5 keeps the closing zero in the identifier; built from the literal alone, the
    // string would stop before it.
    return App0(std::string("JFIF\0", 5), data);
}

Bytes App0(const std::string& identifier, const Bytes& data) {
    Bytes payload(identifier.begin(), identifier.end());
    payload.insert(payload.end(), data.begin(), data.end());
    return Segment(0xE0, payload);
}

std::array<uint8_t, 64> Filled(uint8_t value) {
    std::array<uint8_t, 64> values;
    values.fill(value);
    return values;
}

Bytes Dqt(const std::vector<QuantSpec>& tables) {
    Bytes payload;
    // A table takes 65 bytes whatever its PqTq says, since the values are written one byte each,
    // in the order given.
    for (const QuantSpec& table : tables) {
        payload.push_back(table.PqTq);
        payload.insert(payload.end(), table.Values.begin(), table.Values.end());
    }
    return Segment(0xDB, payload);
}

Bytes Sof(uint8_t code, uint16_t height, uint16_t width, const std::vector<FrameComponent>& components) {
    // Height comes before width. With one component the payload is 6 + 3 = 9 bytes and the segment
    // length 11.
    Bytes payload = Join({{8}, Word(height), Word(width), {static_cast<uint8_t>(components.size())}});
    for (const FrameComponent& c : components) payload.insert(payload.end(), {c.Id, c.HiVi, c.Tq});
    return Segment(code, payload);
}

Bytes Dht(uint8_t TcTh, const HuffmanSpec& table) {
    Bytes payload = {TcTh};
    // Counts and symbols are copied without being compared, so a table whose counts do not match
    // its symbols can be written too.
    payload.insert(payload.end(), table.Counts.begin(), table.Counts.end());
    payload.insert(payload.end(), table.Symbols.begin(), table.Symbols.end());
    return Segment(0xC4, payload);
}

Bytes Dri(uint16_t interval) { return Segment(0xDD, Word(interval)); }

Bytes Sos(const std::vector<std::array<uint8_t, 2>>& components) {
    Bytes payload = {static_cast<uint8_t>(components.size())};
    for (const auto& c : components) payload.insert(payload.end(), {c[0], c[1]});
    payload.insert(payload.end(), {0, 63, 0});
    return Segment(0xDA, payload);
}

ZigZagBlock DcOnly(int32_t difference) {
    ZigZagBlock block{};
    block[0] = difference;
    return block;
}

int SizeOf(int32_t value) {
    // Negating in unsigned arithmetic keeps the lowest int32_t defined: its magnitude is 2^31 and
    // its size 32.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int size = 0;
    // 5 is binary 101 and gives 3, as does -5; zero gives 0.
    for (; magnitude != 0; magnitude >>= 1) ++size;
    return size;
}

namespace {

// Canonical codes of a table: lengths in order, each code one more than
// the last, shifted left at every new length.
void AssignCodes(const HuffmanSpec& table, std::vector<uint32_t>& code, std::vector<int>& length) {
    code.assign(256, 0);
    length.assign(256, 0);
    uint32_t next = 0;
    size_t symbol = 0;
    // With LuminanceDc there is no 1-bit code, so next is still 0 at two bits and symbol 0 gets
    // 00. Then next becomes 1, is shifted to 2, and symbol 1 gets 010.
    for (int bits = 1; bits <= 16; ++bits) {
        for (int i = 0; i < table.Counts[static_cast<size_t>(bits - 1)]; ++i, ++symbol, ++next) {
            // at() throws when the counts announce more symbols than the table lists.
            const uint8_t value = table.Symbols.at(symbol);
            // Length 0 means no code, here and in DcSymbol and AcSymbol. A repeated symbol still
            // uses up a code value, so the codes after it do not move.
            if (length[value] == 0) {   // the first code of a symbol listed twice
                code[value] = next;
                length[value] = bits;
            }
        }
        next <<= 1;
    }
}

}  // namespace

// The codes are worked out once, into arrays indexed by symbol, so the writer does not need the
// specs afterwards.
ScanWriter::ScanWriter(const HuffmanSpec& dc, const HuffmanSpec& ac) {
    AssignCodes(dc, dcCode_, dcLength_);
    AssignCodes(ac, acCode_, acLength_);
}

void ScanWriter::Emit(uint8_t byte) {
    out_.push_back(byte);
    // The zero keeps a 0xFF in the data from being read as the start of a marker.
    if (byte == 0xFF && stuffing_) out_.push_back(0x00);
}

ScanWriter& ScanWriter::PutBits(uint32_t value, int count) {
    // Unfinished bits wait in pending_ for the next call, so codes run across byte boundaries: 3
    // bits and then 7 give one whole byte and leave 2 waiting.
    for (int i = count - 1; i >= 0; --i) {
        pending_ = (pending_ << 1) | ((value >> i) & 1u);
        if (++pendingBits_ == 8) {
            Emit(static_cast<uint8_t>(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
    return *this;
}

ScanWriter& ScanWriter::DcSymbol(uint8_t symbol) {
    // ADD_FAILURE marks the test as failed but does not stop it; the length of 0 then makes
    // PutBits write nothing.
    if (dcLength_[symbol] == 0) ADD_FAILURE() << "DC symbol " << int{symbol} << " has no code";
    return PutBits(dcCode_[symbol], dcLength_[symbol]);
}

ScanWriter& ScanWriter::AcSymbol(uint8_t symbol) {
    if (acLength_[symbol] == 0) ADD_FAILURE() << "AC symbol " << int{symbol} << " has no code";
    return PutBits(acCode_[symbol], acLength_[symbol]);
}

ScanWriter& ScanWriter::Amplitude(int32_t value, int size) {
    // A negative value is sent as value - 1 in its low `size` bits (F.1.2.1.1).
    const uint32_t bits = value < 0 ? static_cast<uint32_t>(value) - 1u : static_cast<uint32_t>(value);
    // PutBits drops the higher bits. For -3 the size is 2 and -4 ends in 00, so 00 is sent, while
    // 3 sends 11.
    return PutBits(bits, size);
}

ScanWriter& ScanWriter::Block(const ZigZagBlock& coefficients) {
    // Entry 0 is coded as it stands. The writer keeps no DC prediction, so the caller supplies the
    // difference.
    const int dcSize = SizeOf(coefficients[0]);
    DcSymbol(static_cast<uint8_t>(dcSize));
    Amplitude(coefficients[0], dcSize);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int32_t value = coefficients[static_cast<size_t>(k)];
        if (value == 0) {
            ++run;
            continue;
        }
        // 0xF0 stands for sixteen zeros and is sent only once a nonzero value follows. A run of 20
        // before a 1 gives 0xF0, then run 4 with size 1, symbol 0x41.
        for (; run > 15; run -= 16) AcSymbol(0xF0);
        const int size = SizeOf(value);
        // The size has to fit in the low four bits, or it would spill into the run.
        AcSymbol(static_cast<uint8_t>(run * 16 + size));
        Amplitude(value, size);
        run = 0;
    }
    // Zeros at the end collapse into one end-of-block code. A nonzero entry 63 leaves run at 0,
    // and the block ends without it.
    if (run > 0) AcSymbol(0x00);
    return *this;
}

ScanWriter& ScanWriter::Stuffing(bool on) {
    // Applies from the next finished byte on, including one whose first bits are already pending.
    stuffing_ = on;
    return *this;
}

// Adds nothing at a byte boundary. The filled byte passes through Emit, so if it becomes 0xFF it
// is stuffed as well.
ScanWriter& ScanWriter::Align() {
    while (pendingBits_ != 0) PutBits(1, 1);
    return *this;
}

ScanWriter& ScanWriter::Raw(const Bytes& bytes) {
    if (pendingBits_ != 0) ADD_FAILURE() << "raw bytes inside a byte of data";
    // Goes around Emit, so no zero is added after a 0xFF and a marker can be placed inside the
    // data.
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes ScanWriter::Finish() {
    Align();
    // Returns a copy, so the writer can go on and be finished again later.
    return out_;
}

Bytes Headers(const PictureSpec& picture) {
    return Join({Soi(), JfifApp0(), Dqt({{0, picture.Quant}}), Sof(0xC0, picture.Height, picture.Width),
                 Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc()), Sos()});
}

Bytes ScanData(const PictureSpec& picture) {
    ScanWriter writer;
    // The number of blocks is not checked against the picture's size: 16 x 8 needs two, and an
    // empty list gives no data.
    for (const ZigZagBlock& block : picture.Blocks) writer.Block(block);
    return writer.Finish();
}

Bytes Picture(const PictureSpec& picture) { return Join({Headers(picture), ScanData(picture), Eoi()}); }

void DecoderTest::SetUp() {
    directory_.emplace();
    ResetServices();
    ResetDecoder();
    ResetTestHost();
}

void DecoderTest::TearDown() {
    // Closes the picture file before the directory object is destroyed.
    CloseFile();
    directory_.reset();
}

// A failed assertion leaves only this function; the callers below carry on.
void WritePicture(const Bytes& bytes) { ASSERT_TRUE(WriteFile("kfxdata.qwt", bytes)); }

void OpenBytes(const Bytes& bytes) {
    WritePicture(bytes);
    OpenPictureFile("kfxdata.qwt");
}

int16_t RunSplash(const Bytes& bytes) {
    WritePicture(bytes);
    // Remains the result if ShowSplash sets no status.
    int16_t status = -1;
    ShowSplash(status);
    return status;
}

GatheredSplash RunSplashGathering(const Bytes& bytes) {
    WritePicture(bytes);
    return ShowSplashGathering();
}
