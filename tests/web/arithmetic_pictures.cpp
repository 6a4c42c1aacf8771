// web_arithmetic_pictures FOLDER [--many]: writes pictures whose samples
// depend on the last bits of the inverse DCT's extended-precision
// arithmetic, for comparing another build of the decoder with this one
// (node_agreement.py): the precision vectors of the block tests, each as
// a picture of its own, and screens full of random blocks, sparse and
// dense, from small values to the largest that the entropy coding can
// carry. With --many, instead, pictures of more than a million and a half
// blocks: random blocks of every kind, and a single coefficient at every
// place with every value the tables code, under two quantisers.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "decoder/block.h"
#include "tests/decoder/picture_builder.h"
#include "tests/support/picture_files.h"

namespace {

std::string folder;
int written = 0;

void Save(const std::string& name, const Bytes& bytes) {
    if (!WriteFile(folder + "/" + name + ".qwt", bytes)) {
        std::fprintf(stderr, "web_arithmetic_pictures: cannot write %s in %s\n", name.c_str(), folder.c_str());
        std::exit(2);
    }
    ++written;
}

// The zig-zag position of natural place (u, v).
size_t ZigZagPosition(int u, int v) {
    for (size_t k = 0; k < 64; ++k)
        if (ZigZagColumn[k] == u && ZigZagRow[k] == v) return k;
    return 0;
}

struct Vector {
    const char* Name;
    std::vector<std::array<int32_t, 3>> Coefficients;   // (u, v, quantised value), one block
    std::vector<std::array<int32_t, 3>> Quantisers;     // (u, v, Q) where Q is not 1
};

// One block per picture, DC difference = DC value (the first block is
// predicted from 0).
void WritePrecisionVectors() {
    const Vector vectors[] = {
        {"dc_1016_and_44_minus_68", {{0, 0, 1016}, {4, 4, -68}}, {}},
        {"dc_minus_508", {{0, 0, -508}}, {}},
        {"dc_1016_and_40_minus_1772", {{0, 0, 1016}, {4, 0, -443}}, {{4, 0, 4}}},
        {"dc_0", {}, {}},
        {"dc_28", {{0, 0, 28}}, {}},
        {"dc_20", {{0, 0, 20}}, {}},
        {"dc_1020", {{0, 0, 1020}}, {}},
        {"dc_2000", {{0, 0, 2000}}, {}},
        {"dc_minus_1024", {{0, 0, -1024}}, {}},
        {"first_horizontal_100", {{1, 0, 100}}, {}},
        {"first_vertical_100", {{0, 1, 100}}, {}},
    };
    for (const Vector& vector : vectors) {
        PictureSpec picture;
        ZigZagBlock block{};
        for (const auto& [u, v, value] : vector.Coefficients) block[ZigZagPosition(u, v)] = value;
        for (const auto& [u, v, q] : vector.Quantisers) picture.Quant[ZigZagPosition(u, v)] = static_cast<uint8_t>(q);
        picture.Blocks = {block};
        Save("precision_" + std::string(vector.Name), Picture(picture));
    }
    // DC prediction: 2000 x 20 = 40000 wraps to -25536 for the next block;
    // differences 5 and -5 with Q(0) = 8 give DC 40 and 0.
    PictureSpec wrap;
    wrap.Width = 16;
    wrap.Quant[0] = 20;
    wrap.Blocks = {DcOnly(2000), DcOnly(0)};
    Save("precision_dc_40000_predicts_minus_25536", Picture(wrap));
    PictureSpec pair;
    pair.Width = 16;
    pair.Quant[0] = 8;
    pair.Blocks = {DcOnly(5), DcOnly(-5)};
    Save("precision_dc_differences_5_and_minus_5", Picture(pair));
}

// Tables that code every DC size 0..11 and every AC run 0..11 with sizes
// 1..15 (plus EOB and ZRL, 182 codes): the largest values baseline coding
// can carry, in dense blocks.
const HuffmanSpec& WideDc() {
    static const HuffmanSpec table = [] {
        HuffmanSpec t;
        t.Counts[3] = 12;
        for (int s = 0; s < 12; ++s) t.Symbols.push_back(static_cast<uint8_t>(s));
        return t;
    }();
    return table;
}

const HuffmanSpec& WideAc() {
    static const HuffmanSpec table = [] {
        HuffmanSpec t;
        t.Symbols = {0x00, 0xF0};
        for (int run = 0; run < 12; ++run)
            for (int size = 1; size <= 15; ++size) t.Symbols.push_back(static_cast<uint8_t>(run * 16 + size));
        t.Counts[7] = static_cast<uint8_t>(t.Symbols.size());
        return t;
    }();
    return table;
}

enum class Kind { SparseSmall, SparseBaseline, DenseBaseline, DenseQuantised, DenseExtremes };

struct RandomScreen {
    const char* Name;
    Kind Content;
    bool WideTables;
};

// Zig-zag coefficients of one random block; in dense blocks no run of
// zeros is longer than the wide AC table can code.
ZigZagBlock RandomBlock(Kind kind, std::mt19937& random) {
    auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    ZigZagBlock block{};
    for (size_t k = 0; k < 64; ++k) {
        switch (kind) {
        case Kind::SparseSmall:
            if (k == 0 || uniform(0, 15) == 0) block[k] = uniform(-64, 64);
            break;
        case Kind::SparseBaseline:
            if (k == 0 || uniform(0, 7) == 0) block[k] = uniform(-1023, 1023);
            break;
        case Kind::DenseBaseline:
            block[k] = uniform(-2047, 2047);
            break;
        case Kind::DenseQuantised:
            block[k] = uniform(0, 3) == 0 ? 0 : uniform(-255, 255);
            break;
        case Kind::DenseExtremes:   // the decoder searches DC sizes up to 11 only
            block[k] = (uniform(0, 1) == 0 ? -1 : 1) * (k == 0 ? 2047 : 32767);
            break;
        }
    }
    if (kind == Kind::DenseQuantised) {   // no run of 12 zeros before a value
        int run = 0;
        for (size_t k = 1; k < 64; ++k) {
            run = block[k] == 0 ? run + 1 : 0;
            if (run == 12) {
                block[k] = 1;
                run = 0;
            }
        }
    }
    return block;
}

// A picture of w x h with the given blocks (DC differences in them),
// quantisers and tables.
Bytes CodedPicture(uint16_t w, uint16_t h, const std::array<uint8_t, 64>& quant, const HuffmanSpec& dc,
                   const HuffmanSpec& ac, const std::vector<ZigZagBlock>& blocks) {
    ScanWriter writer(dc, ac);
    for (const ZigZagBlock& block : blocks) writer.Block(block);
    return Join({Soi(), JfifApp0(), Dqt({{0, quant}}), Sof(0xC0, h, w), Dht(0x00, dc), Dht(0x10, ac), Sos(),
                 writer.Finish(), Eoi()});
}

Bytes RandomPicture(const RandomScreen& screen, std::mt19937& random, uint16_t w = 320, uint16_t h = 200) {
    std::array<uint8_t, 64> quant{};
    for (uint8_t& q : quant) q = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
    std::vector<ZigZagBlock> blocks(static_cast<size_t>(w / 8) * static_cast<size_t>(h / 8));
    for (ZigZagBlock& block : blocks) block = RandomBlock(screen.Content, random);
    return CodedPicture(w, h, quant, screen.WideTables ? WideDc() : LuminanceDc(),
                        screen.WideTables ? WideAc() : LuminanceAc(), blocks);
}

void WriteRandomScreens() {
    const RandomScreen screens[] = {
        {"sparse_small", Kind::SparseSmall, false},
        {"sparse_baseline", Kind::SparseBaseline, false},
        {"dense_baseline", Kind::DenseBaseline, true},
        {"dense_quantised", Kind::DenseQuantised, true},
        {"dense_extremes", Kind::DenseExtremes, true},
    };
    std::mt19937 random(2026);
    for (int round = 0; round < 2; ++round)
        for (const RandomScreen& screen : screens)
            Save("random_" + std::string(screen.Name) + "_" + std::to_string(round), RandomPicture(screen, random));
}

// Four pictures of 2048 x 2048 random blocks (65536 each) of every kind.
void WriteManyRandomBlocks() {
    const RandomScreen kinds[] = {
        {"sparse_small", Kind::SparseSmall, false},       {"sparse_baseline", Kind::SparseBaseline, false},
        {"dense_baseline", Kind::DenseBaseline, true},    {"dense_quantised", Kind::DenseQuantised, true},
        {"dense_extremes", Kind::DenseExtremes, true},
    };
    std::mt19937 random(16);
    for (int round = 0; round < 4; ++round)
        for (const RandomScreen& kind : kinds)
            Save("many_random_" + std::string(kind.Name) + "_" + std::to_string(round),
                 RandomPicture(kind, random, 2048, 2048));
}

// A single coefficient at every place: every DC value -2047..2047 (its
// differences from block to block one apart), every AC value -1023..1023
// the Annex K tables code at every other place, quantised by 1 and by 255.
void WriteSingleCoefficients() {
    for (const uint8_t q : {1, 255}) {
        std::vector<ZigZagBlock> blocks;
        int32_t previous = 0;
        for (int32_t dc = -2047; dc <= 2047; ++dc) {
            if (dc == 0) continue;
            blocks.push_back(DcOnly(dc - previous));
            previous = dc;
        }
        blocks.push_back(DcOnly(-previous));   // back to a DC of 0
        for (size_t k = 1; k < 64; ++k)
            for (int32_t value = -1023; value <= 1023; ++value) {
                if (value == 0) continue;
                ZigZagBlock block{};
                block[k] = value;
                blocks.push_back(block);
            }
        // 1024 blocks to a row of blocks, whole rows only.
        blocks.resize((blocks.size() + 1023) / 1024 * 1024, DcOnly(0));
        Save("many_single_coefficients_q" + std::to_string(q),
             CodedPicture(1024 * 8, static_cast<uint16_t>(blocks.size() / 1024 * 8), Filled(q), LuminanceDc(),
                          LuminanceAc(), blocks));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--many")) {
        std::fprintf(stderr, "usage: web_arithmetic_pictures FOLDER [--many]\n");
        return 2;
    }
    folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (argc == 3) {
        WriteManyRandomBlocks();
        WriteSingleCoefficients();
    } else {
        WritePrecisionVectors();
        WriteRandomScreens();
    }
    std::printf("%d pictures written in %s\n", written, folder.c_str());
    return 0;
}
