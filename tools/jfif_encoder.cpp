/*
 * Turns RGBA pixels into grey samples, encodes samples as baseline JFIF with libjpeg, and rewrites
 * and checks the order of the header segments. Encoding ends by splitting the Huffman tables so
 * that each has a DHT segment of its own. The splitter and the layout check both rest on one walk
 * over the header, which yields either a complete list ending in SOS or nothing. The check is a
 * separate step that the encoder does not run itself; it answers with an empty string or the first
 * mismatch.
 */
#include "tools/jfif_encoder.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr uint8_t MarkerSOI = 0xD8, MarkerEOI = 0xD9, MarkerSOS = 0xDA;
constexpr uint8_t MarkerAPP0 = 0xE0, MarkerDQT = 0xDB, MarkerSOF0 = 0xC0, MarkerDHT = 0xC4;

// One marker segment of the header: its marker code, the offset of its
// 0xFF byte and its length field (which counts itself, not the marker).
struct Segment {
    uint8_t Marker = 0;
    size_t Offset = 0;
    size_t Length = 0;
};

// Big-endian, as JPEG stores its lengths: 00 43 is 67. The caller must have checked that at + 1 is
// inside the stream.
size_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<size_t>(bytes[at]) * 256 + bytes[at + 1];
}

// The segments from the one after SOI up to and including SOS. Empty
// when the stream does not begin with SOI or a segment runs past the end.
std::vector<Segment> HeaderSegments(const std::vector<uint8_t>& jpeg) {
    std::vector<Segment> segments;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != MarkerSOI) return {};
    size_t at = 2;
    for (;;) {
        // Four bytes are needed before anything is read: 0xFF, the marker code and the two length
        // bytes.
        if (at + 4 > jpeg.size() || jpeg[at] != 0xFF) return {};
        const Segment segment{jpeg[at + 1], at, WordAt(jpeg, at + 2)};
        // The length counts its own two bytes, so less than 2 is impossible. Passing this check
        // lets later code read up to Offset + 2 + Length without testing the stream's size again.
        if (segment.Length < 2 || at + 2 + segment.Length > jpeg.size()) return {};
        segments.push_back(segment);
        // Entropy-coded data follows SOS and has no segment lengths to walk by. As this is the
        // only successful way out, the last element of a list that is not empty is SOS.
        if (segment.Marker == MarkerSOS) return segments;
        at += 2 + segment.Length;
    }
}

// T.81 B.2.4.2: Tc/Th, L1..L16, then L1 + ... + L16 symbol values.
size_t HuffmanTableBytes(const std::vector<uint8_t>& jpeg, size_t at) {
    // Reads 17 bytes from at, which the caller must know to be there. A table with 12 symbols
    // takes 1 + 16 + 12 = 29 bytes.
    size_t count = 0;
    for (size_t i = 1; i <= 16; ++i) count += jpeg[at + i];
    return 17 + count;
}

void EmitWord(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace

RawImage GreyFromRgba(const uint8_t* rgba, int width, int height) {
    RawImage grey;
    grey.Width = width;
    grey.Height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    grey.Samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + 4 * i;
        // The weights add up to 65536, so white stays 255 after the shift; 32768 rounds to
        // nearest. Opaque pure red gives 76.
        const uint32_t luma = (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16;
        // Scaling by alpha lays the pixel over black: a fully transparent one becomes 0, and luma
        // 255 at alpha 128 becomes 128.
        grey.Samples[i] = static_cast<uint8_t>((luma * p[3] + 127u) / 255u);
    }
    return grey;
}

std::vector<uint8_t> EncodeJfif(const RawImage& image, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);   // reports and exits on error
    jpeg_create_compress(&cinfo);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and enlarges the memory itself. The pointer
    // and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = static_cast<JDIMENSION>(image.Width);
    cinfo.image_height = static_cast<JDIMENSION>(image.Height);
    cinfo.input_components = image.Components;
    cinfo.in_color_space = image.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also overwrite the
    // coding options, so the choices below must come after this call.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisers to 255, which keeps the tables 8-bit as baseline needs.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;   // the standard tables of T.81 K.3
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    cinfo.dct_method = JDCT_ISLOW;   // integer: the same bytes on every machine
    cinfo.write_JFIF_header = TRUE;
    cinfo.write_Adobe_marker = FALSE;

    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(image.Samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    std::vector<uint8_t> jpeg(buffer, buffer + size);
    // jpeg_destroy_compress does not release the output buffer; it belongs to the caller and came
    // from malloc.
    std::free(buffer);
    return SplitHuffmanSegments(jpeg);
}

// A DHT segment holding tables of 29 and 179 bytes, length 210, becomes two with lengths 31 and
// 181, and the stream grows by 4 bytes. Other segments are copied unchanged, and a header that
// cannot be walked returns the input as it is.
std::vector<uint8_t> SplitHuffmanSegments(const std::vector<uint8_t>& jpeg) {
    const std::vector<Segment> segments = HeaderSegments(jpeg);
    if (segments.empty()) return jpeg;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (const Segment& segment : segments) {
        const size_t end = segment.Offset + 2 + segment.Length;
        if (segment.Marker != MarkerDHT) {
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(segment.Offset),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(end));
            continue;
        }
        // Tables start after the marker and length, 4 bytes in. Requiring 17 bytes keeps the
        // reading of the code counts inside the segment.
        for (size_t at = segment.Offset + 4; at + 17 <= end;) {
            const size_t bytes = HuffmanTableBytes(jpeg, at);
            if (at + bytes > end) return jpeg;   // malformed: leave it alone
            out.push_back(0xFF);
            out.push_back(MarkerDHT);
            EmitWord(out, 2 + bytes);
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            at += bytes;
        }
    }
    // Everything behind the SOS header, the coded data and EOI, is copied untouched.
    const size_t data = segments.back().Offset + 2 + segments.back().Length;
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(data), jpeg.end());
    return out;
}

std::string CheckSplashLayout(const std::vector<uint8_t>& jpeg, int components) {
    const std::vector<Segment> segments = HeaderSegments(jpeg);
    if (segments.empty()) return "no SOI or a header segment runs past the end";
    size_t i = 0;
    auto next = [&]() -> const Segment* { return i < segments.size() ? &segments[i] : nullptr; };

    const Segment* s = next();
    // A length of at least 16 also guarantees the thumbnail's width and height bytes at offsets 16
    // and 17, read next. Comparing 5 bytes includes the zero that ends the identifier.
    if (!s || s->Marker != MarkerAPP0 || s->Length < 16 ||
        std::memcmp(&jpeg[s->Offset + 4], "JFIF", 5) != 0)
        return "the first segment is not the JFIF APP0 header";
    if (jpeg[s->Offset + 16] != 0 || jpeg[s->Offset + 17] != 0) return "the JFIF header has a thumbnail";
    ++i;

    int tables = 0;
    // 65 is one byte for precision and table number plus 64 one-byte quantisers; a 16-bit table or
    // a second table changes the length.
    for (; next() && next()->Marker == MarkerDQT; ++i, ++tables)
        if (next()->Length != 2 + 65) return "a DQT segment does not hold exactly one table";
    if (tables == 0) return "no DQT segment after the JFIF header";
    // segments[i - 1] is the last DQT, as i already stands on the segment after it.
    if (components == 1 && (tables != 1 || jpeg[segments[i - 1].Offset + 4] != 0x00))
        return "a grey picture should have the one 8-bit quantisation table 0";

    s = next();
    if (!s || s->Marker != MarkerSOF0) return "no SOF0 segment after the DQT segments";
    // The component count follows the marker, length, precision, height and width: 2 + 2 + 1 + 2 +
    // 2 = 9 bytes in.
    if (jpeg[s->Offset + 9] != components) return "the frame has another number of components";
    ++i;

    std::vector<uint8_t> classes;   // Tc/Th of each DHT segment
    for (; next() && next()->Marker == MarkerDHT; ++i) {
        s = next();
        // 19 is the length field plus the 17 bytes read to size the table. Demanding an exact fit
        // rejects a segment with two tables, which SplitHuffmanSegments would have parted.
        if (s->Length < 19 || HuffmanTableBytes(jpeg, s->Offset + 4) != s->Length - 2)
            return "a DHT segment does not hold exactly one table";
        classes.push_back(jpeg[s->Offset + 4]);
    }
    if (classes.empty()) return "no DHT segment after SOF0";
    // The order counts as well as the contents: AC before DC fails.
    if (components == 1 && classes != std::vector<uint8_t>{0x00, 0x10})
        return "a grey picture should have DHT DC 0 then DHT AC 0";

    s = next();
    if (!s || s->Marker != MarkerSOS) return "no SOS segment after the DHT segments";
    if (jpeg.size() < 2 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != MarkerEOI)
        return "the stream does not end with EOI";
    return "";
}
