// Work nobody can see is left out of the splash decoding: the inverse DCT
// of blocks off the screen, and the rest of a scan that can only read
// zeros past the end of the file into blocks off the screen. Checked
// against the full decoding (every block reconstructed) on hostile
// pictures: huge frame headers over little data, the worst Huffman
// tables, photos cut short or corrupted.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "platform/scripted/scripted.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"
#include "tests/support/harness.h"
#include "tests/support/splash_samples.h"
#include "tests/tools/reference.h"

namespace {

// What a person and the program can tell of a decoding.
struct Decided {
    int16_t Status = -1;
    int32_t EoiPosition = 0;   // where the last marker check read: the EOI check for 0 and 8
    int Beeps = 0;
    int Frames = 0;
    std::array<uint8_t, GraphicsWidth * GraphicsHeight> Screen{};
};

bool operator==(const Decided& a, const Decided& b) {
    return a.Status == b.Status && a.EoiPosition == b.EoiPosition && a.Beeps == b.Beeps && a.Frames == b.Frames &&
           a.Screen == b.Screen;
}

void PrintTo(const Decided& d, std::ostream* os) {
    *os << "status " << d.Status << ", EOI checked at byte " << d.EoiPosition << ", " << d.Beeps << " beeps, "
        << d.Frames << " frames";
}

// The program's decoding of the file, as StartProgram runs it; `full`
// asks for every block's samples, so that nothing is left out.
Decided Decide(const Bytes& file, bool full) {
    TempDirectory directory;
    WritePicture(file);
    ResetServices();
    ResetDecoder();
    LoadScript({});
    ScriptKeepsLastFrame();
    Decided decided;
    if (full)
        decided.Status = ShowSplashGathering().Status;
    else
        ShowSplash(decided.Status);
    if (decided.Status != SplashOk && decided.Status != SplashNoEndOfImage) CloseFile();
    decided.EoiPosition = Decoder.LastMarkerCheck.Position;
    decided.Beeps = ScriptedBeeps();
    decided.Frames = ScriptedFrames();
    decided.Screen = ScriptedLastFrame().Pixels;
    return decided;
}

// ---- the corpus ----

// 191 codes, all 16 bits long: zero bits decode to the first, 0x01, so
// every block read from zeros holds 63 coefficients.
HuffmanSpec LongestAc() {
    HuffmanSpec table;
    table.Counts[15] = 191;
    for (int i = 0; i < 191; ++i) table.Symbols.push_back(static_cast<uint8_t>(i == 0 ? 0x01 : i));
    return table;
}

// One code, 0, for the given symbol: zero bits give it again and again.
HuffmanSpec Only(uint8_t symbol) {
    HuffmanSpec table;
    table.Counts[0] = 1;
    table.Symbols = {symbol};
    return table;
}

struct Tables {
    const char* Name;
    HuffmanSpec Dc, Ac;
};

std::vector<Tables> HostileTables() {
    return {
        {"annex_k", LuminanceDc(), LuminanceAc()},
        {"longest_ac", LuminanceDc(), LongestAc()},
        {"dc_size_11_from_zeros", Only(11), LuminanceAc()},
        {"zrl_from_zeros", LuminanceDc(), Only(0xF0)},
        {"empty_dc", HuffmanSpec{}, LuminanceAc()},
        {"dc_size_40", Only(40), Only(0x00)},
    };
}

Bytes Hostile(uint16_t width, uint16_t height, const Tables& tables, const Bytes& data, bool eoi) {
    return Join({Soi(), JfifApp0(), Dqt({{0, Filled(3)}}), Sof(0xC0, height, width), Dht(0x00, tables.Dc),
                 Dht(0x10, tables.Ac), Sos(), data, eoi ? Eoi() : Bytes{}});
}

Bytes RandomBytes(std::mt19937& random, size_t length) {
    Bytes bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 5 == 0 ? 0xFF : random());
    return bytes;
}

struct Case {
    std::string Name;
    Bytes File;
};

// Frame sizes wider, higher and larger than the screen over data of 0 to
// 300 bytes, with each table set, with and without EOI behind the data.
std::vector<Case> HugeHeaders() {
    std::mt19937 random(11);
    std::vector<Case> cases;
    const std::array<std::array<uint16_t, 2>, 3> sizes = {{{640, 480}, {2000, 72}, {16, 1600}}};
    for (const Tables& tables : HostileTables())
        for (const auto& size : sizes)
            for (size_t length : {size_t{0}, size_t{9}, size_t{300}}) {
                const bool eoi = length != 9;
                cases.push_back({std::string(tables.Name) + "_" + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                     "_" + std::to_string(length) + "_bytes" + (eoi ? "_eoi" : ""),
                                 Hostile(size[0], size[1], tables, RandomBytes(random, length), eoi)});
            }
    return cases;
}

// Photos made by libjpeg-turbo, cut short at several places and corrupted.
std::vector<Case> DamagedPhotos() {
    std::mt19937 random(5);
    std::vector<Case> cases;
    for (int quality : {75, 95}) {
        const Bytes photo = EncodedPicture(648, 408, Content::Rings, quality);
        const std::string name = "photo_q" + std::to_string(quality);
        for (int percent : {3, 40, 97})
            cases.push_back({name + "_cut_at_" + std::to_string(percent) + "_percent",
                             Cut(photo, photo.size() * static_cast<size_t>(percent) / 100)});
        Bytes corrupt = photo;
        for (int i = 0; i < 40; ++i) corrupt[700 + random() % (photo.size() - 800)] = static_cast<uint8_t>(random());
        cases.push_back({name + "_corrupted", corrupt});
        cases.push_back({name + "_garbage_behind", Join({photo, RandomBytes(random, 100)})});
    }
    return cases;
}

class SkippingGivesTheFullOutcome : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

TEST_P(SkippingGivesTheFullOutcome, SameStatusScreenAndEoiPosition) {
    const Case& c = GetParam();
    EXPECT_EQ(Decide(c.File, false), Decide(c.File, true));
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.Name; }

INSTANTIATE_TEST_SUITE_P(HugeHeaders, SkippingGivesTheFullOutcome, ::testing::ValuesIn(HugeHeaders()), CaseName);
INSTANTIATE_TEST_SUITE_P(DamagedPhotos, SkippingGivesTheFullOutcome, ::testing::ValuesIn(DamagedPhotos()), CaseName);

// A frame of 32767 lines has 4096 rows of blocks; only the first 25 reach
// the screen. Over little data the rest of the scan reads zeros past the
// end of the file, so the picture is decided as its first 200 lines are:
// the same screen, and the EOI check at the end of the file.
TEST(SkippingTheRestOfTheScan, TallestFrameOverLittleDataEndsAsItsTopRowsDo) {
    std::mt19937 random(3);
    for (const Tables& tables : HostileTables()) {
        const Bytes data = RandomBytes(random, 40);
        const Bytes tallest = Hostile(1000, 32767, tables, data, true);
        const Decided decided = Decide(tallest, false);
        Decided top = Decide(Hostile(1000, 200, tables, data, true), true);
        EXPECT_EQ(decided.Status, SplashNoEndOfImage) << tables.Name;
        EXPECT_EQ(decided.EoiPosition, static_cast<int32_t>(tallest.size()) + 1) << tables.Name;
        EXPECT_EQ(top.Status, SplashNoEndOfImage) << tables.Name << ": the data should end in the top rows";
        EXPECT_TRUE(decided.Screen == top.Screen) << tables.Name;
        EXPECT_EQ(decided.Frames, top.Frames) << tables.Name;
    }
}

}  // namespace
