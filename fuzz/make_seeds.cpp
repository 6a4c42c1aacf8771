// fuzz_seeds SHIPPED-PICTURE OUT-DIR
//
// Writes the seed corpora of the fuzz targets into OUT-DIR/picture,
// OUT-DIR/keys and OUT-DIR/terminal: the shipped picture, pictures made
// the way the decoder's tests make theirs (every stage's failure, the
// quirks of the readers and of the scan) and by libjpeg-turbo, key
// sequences through every screen of the program, what terminals send and
// screens holding every byte. The fuzzers start from these.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/decoder/picture_builder.h"
#include "tests/support/picture_files.h"
#include "tools/jfif_encoder.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    if (WriteFile((folder / name).string(), bytes)) return;
    std::fprintf(stderr, "fuzz_seeds: cannot write %s in %s\n", name.c_str(), folder.c_str());
    std::exit(2);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// ---- pictures ----

// A segment without its marker and length.
Bytes Payload(const Bytes& segment) { return Bytes(segment.begin() + 4, segment.end()); }

PictureSpec Gradient(uint16_t width, uint16_t height) {
    PictureSpec picture;
    picture.Width = width;
    picture.Height = height;
    const size_t blocks = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
    for (size_t i = 0; i < blocks; ++i) {
        ZigZagBlock block = DcOnly(i % 5 == 0 ? 40 : -10);
        block[1] = static_cast<int32_t>(i % 7) - 3;
        block[5] = 12;
        block[63] = i % 2 ? 1 : 0;
        picture.Blocks.push_back(block);
    }
    return picture;
}

RawImage Photo(int width, int height, int components) {
    RawImage image;
    image.Width = width;
    image.Height = height;
    image.Components = components;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * components; ++x)
            image.Samples.push_back(static_cast<uint8_t>((x * 7 + y * 3 + (x * y) % 29) & 0xFF));
    return image;
}

void PictureSeeds(const fs::path& folder, const Bytes& shipped) {
    const PictureSpec small = Gradient(16, 16);
    const Bytes headers = Headers(small);
    const Bytes data = ScanData(small);
    const Bytes tail = Join({Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc())});
    Put(folder, "shipped", shipped);
    Put(folder, "tiny", Picture(Gradient(8, 8)));
    Put(folder, "gradient-16x16", Picture(small));
    Put(folder, "gradient-100x50", Picture(Gradient(100, 50)));
    Put(folder, "photo-q75", SplitHuffmanSegments(EncodeJfif(Photo(48, 40, 1), 75)));
    Put(folder, "photo-q95-colour", SplitHuffmanSegments(EncodeJfif(Photo(24, 16, 3), 95)));
    Put(folder, "thumbnail-dri-extension",
        Join({Soi(), JfifApp0(2, 3), App0("JFXX", {0x10, 1, 2}), Dqt({{0, Filled(2)}, {1, Filled(3)}}),
              Sof(0xC0, 16, 16), tail, Dri(4), Sos(), data, Eoi()}));
    Put(folder, "restart-markers-and-stuffing",
        Join({headers, ScanWriter().Block(DcOnly(255 * 8)).Align().Raw({0xFF, 0xD0, 0xFF, 0x00}).Finish(), Eoi()}));
    Put(folder, "truncated-in-the-data", Cut(Picture(small), headers.size() + data.size() / 2));
    Put(folder, "no-eoi", Join({headers, data}));
    Put(folder, "width-zero", Join({Soi(), JfifApp0(), Dqt({{0, Filled(1)}}), Sof(0xC0, 8, 0), tail, Sos(), Eoi()}));
    Put(folder, "progressive", Join({Soi(), JfifApp0(), Dqt({{0, Filled(1)}}), Sof(0xC2, 8, 8), tail, Sos()}));
    // A corrupt DC table: sizes past 16 and past 32 read V in pieces.
    HuffmanSpec longDc;
    longDc.Counts[2] = 6;
    longDc.Symbols = {0, 17, 24, 31, 32, 40};
    Bytes noise;
    for (int i = 0; i < 200; ++i) noise.push_back(static_cast<uint8_t>((i * 73 + 41) % 251));
    Put(folder, "dc-sizes-past-16",
        Join({Soi(), JfifApp0(), Dqt({{0, Filled(3)}}), Sof(0xC0, 64, 64), Dht(0x00, longDc), Dht(0x10, LuminanceAc()),
              Sos(), noise, Eoi()}));
    Put(folder, "com-before-app0", Join({Soi(), Segment(0xFE, Text("hello")), JfifApp0()}));
    Put(folder, "two-tables-in-one-dht",
        Join({Soi(), JfifApp0(), Dqt({{0, Filled(1)}}), Sof(0xC0, 8, 8),
              Segment(0xC4, Join({Payload(Dht(0x00, LuminanceDc())), Payload(Dht(0x10, LuminanceAc()))})), Sos()}));
}

// ---- keys ----
// The keys target's encoding: a byte is a character key; 0 s the key of
// scan code s; 0 0xFE: later keys at the next wait; 0 0xFF n: n polls on.

const Bytes F1 = {0, 0x3B};
const Bytes NextWait = {0, 0xFE};
Bytes AfterPolls(uint8_t n) { return {0, 0xFF, n}; }
Bytes Scan(uint8_t code) { return {0, code}; }

void KeySeeds(const fs::path& folder) {
    Put(folder, "goodbye", Text("x\r"));
    Put(folder, "every-process", Join({Text("1\r   "), F1, Text("2\r   "), F1, Text("3\r   "), F1, Text("4\r   "), F1,
                                       Text("5\r   "), F1, Text("6\r  "), F1, Text("7\r  "), F1, Text("X\r")}));
    Put(folder, "redo-and-quotes", Text("1,2\r\"a,b\"\r\"1\"x\r  1  \r"));
    Put(folder, "editing", Join({Text("abc"), Scan(0x47), Scan(0x52), Text("XY"), Scan(0x53), Scan(0x4F), Text("\b"),
                                 Scan(0x4B), Scan(0x4D), Text("\x1b" "9\t\r")}));
    Put(folder, "break-at-the-prompt", Text("12\x03k"));
    Put(folder, "ctrl-break-typed-ahead", Join({Text("3\r"), Scan(0), NextWait, Text("k")}));
    Put(folder, "f1-while-drawing", Join({Text("3\r"), AfterPolls(5), F1, NextWait, Text("  "), F1, Text("x\r")}));
    Put(folder, "f1-during-the-splash", Join({AfterPolls(1), F1, NextWait, Text("x\r")}));
    Put(folder, "f1-at-the-prompt", Join({Text("x"), F1, Text("\r7\r "), F1}));
    Put(folder, "long-line", Join({Text(std::string(300, 'a')), Text("\r")}));
    Put(folder, "paste-beyond-the-type-ahead", Text(std::string(5000, '5') + "\r"));
    Put(folder, "scrolling-redo", Text(std::string(20, ',') + "\r" + std::string(20, ',') + "\r" +
                                       std::string(170, 'b') + ",\r" + std::string(170, 'c') + ",\rx\r"));
    Bytes returns;
    for (int i = 0; i < 40; ++i) returns = Join({returns, Text(i % 2 ? "2\r " : "6\r "), F1});
    Put(folder, "many-returns", Join({returns, Text("x\r")}));
}

// ---- the terminal ----
// First byte even: what a terminal sends (fuzz/terminal_target.cpp:
// ASCII as itself, 0xFC h l an action by number, 0xFD a paste, 0xFE a
// new read); odd: mode, cursor row and column, then cells as byte and
// colour.

void TerminalSeeds(const fs::path& folder) {
    Put(folder, "typed-text", Join({{0}, Text("3\r x\r")}));
    Bytes every = {0};
    for (int n = 0; n < 600; ++n) every = Join({every, {0xFC, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}});
    Put(folder, "every-action", every);
    Put(folder, "reads-split-everywhere", Join({{0}, {0xFC, 1, 40, 0xFE, 0x1B, 0xFE, '[', 0xFE, 'A', 0xFE, 0xC3, 0xFE, 0xA9}}));
    Put(folder, "paste", Join({{0}, {0xFD, 12}, Text("1\r\t2,\x03x\x1bq"), {0x81, 0xFE}, Text("x\r")}));
    Put(folder, "esc-then-keys", Join({{0}, Text("\x1b" "1\x1b\x1b[\x1bO")}));
    Bytes cells = {1, 12, 5, 79};
    for (int i = 0; i < 2400; ++i) cells = Join({cells, {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 256 + i)}});
    Put(folder, "every-byte-on-the-text-screen", cells);
    cells[1] = 3;   // the 640x480 screen's 30 rows, the cursor past the last column
    cells[3] = 80;
    Put(folder, "every-byte-on-30-rows", cells);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SHIPPED-PICTURE OUT-DIR\n");
        return 2;
    }
    const Bytes shipped = ReadBinaryFile(argv[1]);
    if (shipped.empty()) {
        std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", argv[1]);
        return 2;
    }
    const fs::path out = argv[2];
    for (const char* target : {"picture", "keys", "terminal"}) fs::create_directories(out / target);
    PictureSeeds(out / "picture", shipped);
    KeySeeds(out / "keys");
    TerminalSeeds(out / "terminal");
    return 0;
}
