// The rasteriser: whole screens against golden images that were looked
// at, pixel for pixel, and the rules behind them (colours, the cursor,
// the glyphs of code page 437).
//
// The golden images live in tests/raster/golden. After a deliberate
// change of the look, run this test with CEREVANE_UPDATE_GOLDEN=1 to
// write them anew, look at every one, and commit them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "platform/raster/font.h"
#include "platform/raster/png_file.h"
#include "platform/raster/raster.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "tests/support/harness.h"

#ifndef CEREVANE_SOURCE_DIR
#error "CEREVANE_SOURCE_DIR must name the source tree"
#endif

namespace {

// Checks rasterised screens in two ways. Whole screens come from a display that the program left
// behind after scripted keys, or from one filled in by hand, and are compared with a stored PNG.
// The smaller tests set a few fields of a display and look at single pixels, or read the font's
// rows directly. The scripted runs share state outside the fixture: Run must come first, and then
// Display holds the final screen and ScriptedLastFrame the kept frame.
const std::string GoldenDir = std::string(CEREVANE_SOURCE_DIR) + "/tests/raster/golden/";

bool ReadPng(const std::string& path, RgbaImage& image) {
    png_image png{};
    // libpng's simplified reader wants the version set before the call, which then fills in width
    // and height.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it. Whatever
    // the file holds is converted to four bytes a pixel.
    png.format = PNG_FORMAT_RGBA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means rows packed without gaps. If this step fails, the image already has
    // its new size, so its contents count only when the result is true.
    return png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr) != 0;
}

// Pixel for pixel, never the bytes of the files.
void ExpectMatchesGolden(const RgbaImage& actual, const std::string& name) {
    const std::string path = GoldenDir + name + ".png";
    if (std::getenv("CEREVANE_UPDATE_GOLDEN")) {
        std::string why;
        ASSERT_TRUE(WritePng(actual, path, why)) << why;
        // An update run fails on purpose even when the write succeeds, so it can't pass for a real
        // comparison.
        FAIL() << "wrote " << path << ": look at it, then run again without CEREVANE_UPDATE_GOLDEN";
    }
    RgbaImage golden;
    ASSERT_TRUE(ReadPng(path, golden)) << "cannot read " << path;
    // Equal sizes are required before the loop, which indexes both pixel arrays by the golden
    // image's length.
    ASSERT_EQ(golden.Width, actual.Width);
    ASSERT_EQ(golden.Height, actual.Height);
    // Bytes are counted, but the first difference is kept as a pixel. Byte 1284 of an image 320
    // wide is pixel 321, reported as x 1, y 1.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < golden.Pixels.size(); ++i)
        if (golden.Pixels[i] != actual.Pixels[i] && differing++ == 0) first = i / 4;
    EXPECT_EQ(differing, 0u) << name << ": first difference at x " << first % static_cast<size_t>(golden.Width)
                             << ", y " << first / static_cast<size_t>(golden.Width);
}

// The program run in process with the shipped splash picture, one key a
// wait, as cerevane-screenshot runs it.
class ProgramScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile("kfxdata.qwt", ReadBinaryFile(std::string(CEREVANE_SOURCE_DIR) + "/kfxdata.qwt")));
    }
    // Each character becomes a burst of its own. Running out of script is the usual end of a run
    // and arrives as an exception, which is swallowed here; other exceptions still fail the test.
    static void Run(const std::string& typed) {
        std::vector<ScriptBurst> script;
        for (char c : typed) script.push_back(Typed(std::string(1, c)));
        LoadScript(script);
        ScriptKeepsLastFrame();
        try {
            RunProgram();
        } catch (const ScriptExhausted&) {
        }
    }
    static RgbaImage Rasterised(const EmulatedDisplay& display) {
        RgbaImage image;
        // The cursor's phase is fixed to on, so the image doesn't depend on the moment it is made.
        RasteriseDisplay(display, true, image);
        return image;
    }
    // As a member it is constructed before SetUp writes the picture file, and it lives until the
    // test is over.
    TempDirectory directory_;
};

TEST_F(ProgramScreen, MenuWithTheCursorAtThePromptMatchesItsGoldenImage) {
    Run("");
    ExpectMatchesGolden(Rasterised(Display), "menu");
}

TEST_F(ProgramScreen, FirstScreenOfProcessThreeMatchesItsGoldenImage) {
    Run("3\r");
    ExpectMatchesGolden(Rasterised(Display), "process");
}

TEST_F(ProgramScreen, SplashPictureAtItsLastFrameMatchesItsGoldenImage) {
    Run("");
    // The same empty script ends at the menu in Display, so the splash has to be taken from the
    // kept frame.
    ExpectMatchesGolden(Rasterised(ScriptedLastFrame()), "splash");
}

// Every byte of code page 437 on the text screen, 16 to a row with a
// blank between, then the line-drawing and block characters side by side
// as they join up in frames and bars.
EmulatedDisplay CodePageChart() {
    EmulatedDisplay d;
    d.Palette = StandardPalette();
    // The high half of the byte picks the row and the low half the column, doubled: 0xB1 goes to
    // row 11, column 2.
    for (int byte = 0; byte < 256; ++byte)
        d.Cell(byte / 16, byte % 16 * 2) = TextCell{static_cast<uint8_t>(byte), 7};
    const char* const frames[] = {
        "\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7 \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB",
        "\xC3\xC4\xC5\xC4\xB4 \xCC\xCD\xCE\xCD\xB9 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6 \xDC\xDC\xDF\xDF\xDD\xDE\xDD\xDE",
        "\xC0\xC4\xC1\xC4\xD9 \xC8\xCD\xCA\xCD\xBC \xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD \xFE\xF9\xFA\xFB\xFC\xFD",
    };
    // Each row of text ends at its zero byte. The casts matter because char may be signed, which
    // would make bytes from 0x80 up negative.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; frames[row][col]; ++col)
            d.Cell(18 + row, col) = TextCell{static_cast<uint8_t>(frames[row][col]), static_cast<uint8_t>(row + 1)};
    // Row 22 keeps the cursor clear of the chart, whose last row is 20.
    d.CursorRow = 22;
    return d;
}

TEST(Rasteriser, CodePage437ChartOnTheTextScreenMatchesItsGoldenImage) {
    RgbaImage image;
    RasteriseDisplay(CodePageChart(), true, image);
    ExpectMatchesGolden(image, "codepage");
}

}  // namespace

namespace {

// Level 20 is 80.95 in eight bits and must give 81, where cutting off the fraction would give 80.
TEST(Rasteriser, SixBitLevelsScaleToEightBitsRounded) {
    // Every level: v x 255 / 63 = v x 85 / 21 is never halfway, so the
    // nearest integer is (2 x 85 v + 21) / 42 in integers.
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(int{Level8(static_cast<uint8_t>(v))}, (170 * v + 21) / 42) << "level " << v;
}

// Points at the pixel's four bytes, red first. Coordinates aren't checked, and the pointer holds
// only until the image's pixels are reallocated.
const uint8_t* PixelAt(const RgbaImage& image, int x, int y) {
    return &image.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x)) * 4];
}

void ExpectColor(const RgbaImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = PixelAt(image, x, y);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{r, g, b, 255})) << "at " << x << "," << y;
}

TEST(Rasteriser, GraphicsScreenShowsEveryPixelThroughTheCurrentPalette) {
    EmulatedDisplay d;
    d.Mode = 13;
    d.Palette[0] = {10, 20, 30};
    d.Palette[200] = {63, 0, 21};
    // This is index 63999, the last pixel of the screen, so a mistake in row or column order would
    // show.
    d.Pixels[199 * GraphicsWidth + 319] = 200;
    RgbaImage image;
    RasteriseDisplay(d, true, image);
    ASSERT_EQ(image.Width, 320);
    ASSERT_EQ(image.Height, 200);
    ExpectColor(image, 319, 199, 255, 0, 85);
    // Levels 10, 20 and 30 are 40.48, 80.95 and 121.43, rounded to 40, 81 and 121.
    ExpectColor(image, 0, 0, 40, 81, 121);
}

TEST(Rasteriser, EachModeHasItsSizeInDotsWithTextCellsOfEightBySixteen) {
    const struct {
        int Mode, Width, Height;
    } cases[] = {{0, 640, 400}, {12, 640, 480}, {13, 320, 200}};
    // The text sizes follow from the cell: 25 rows of 16 dots make 400, and 30 rows make 480.
    for (const auto& c : cases) {
        int width = 0, height = 0;
        RasterSize(c.Mode, width, height);
        EXPECT_EQ(width, c.Width) << "mode " << c.Mode;
        EXPECT_EQ(height, c.Height) << "mode " << c.Mode;
    }
}

// The rows of the cursor's cell drawn in the typing colour.
std::vector<int> CursorRowsLit(int mode, bool readingLine, bool insert, bool phaseOn) {
    EmulatedDisplay d;
    d.Mode = mode;
    d.Rows = mode == 12 ? 30 : 25;
    d.Palette = StandardPalette();
    d.Color = 4;
    // Column 5, row 3 puts the cell's top left dot at x 40, y 48.
    d.CursorRow = 3;
    d.CursorCol = 5;
    d.ReadingLine = readingLine;
    d.InsertCursor = insert;
    RgbaImage image;
    RasteriseDisplay(d, phaseOn, image);
    std::vector<int> lit;
    for (int y = 0; y < GlyphHeight; ++y) {
        // A row counts only if all its eight dots have the red level of the typing colour, so a
        // partly drawn row is left out. Rows are collected from the top down, in the order the
        // expected lists use.
        bool whole = true;
        for (int x = 0; x < GlyphWidth; ++x)
            whole = whole && PixelAt(image, 5 * GlyphWidth + x, 3 * GlyphHeight + y)[0] == Level8(42);
        if (whole) lit.push_back(y);
    }
    return lit;
}

TEST(Rasteriser, CursorShowsOnTheTextScreenAndWhileLineInputReads) {
    // Both cursor shapes end at row 14 and leave the cell's last row, 15, free. Inserting only
    // moves the top up from 13 to 7.
    const std::vector<int> underline = {13, 14}, half = {7, 8, 9, 10, 11, 12, 13, 14}, none = {};
    const struct {
        const char* Name;
        int Mode;
        bool ReadingLine, Insert, PhaseOn;
        std::vector<int> Rows;
    } cases[] = {
        {"text screen, no input: the VGA's cursor", 0, false, false, true, underline},
        {"text screen in the off phase", 0, false, false, false, none},
        {"graphics screen, no input", 12, false, false, true, none},
        {"graphics screen, overwriting input", 12, true, false, true, underline},
        {"graphics screen, inserting input", 12, true, true, true, half},
        {"graphics screen, input in the off phase", 12, true, true, false, none},
    };
    for (const auto& c : cases) EXPECT_EQ(CursorRowsLit(c.Mode, c.ReadingLine, c.Insert, c.PhaseOn), c.Rows) << c.Name;
}

// Eight frames at 70 Hz last 114.3 ms, so the phase changes at 114 and, after sixteen frames, at
// 228.
TEST(Rasteriser, CursorBlinksEightFramesOnAndEightOffAtSeventyHertz) {
    EXPECT_TRUE(CursorBlinkOn(0));
    EXPECT_TRUE(CursorBlinkOn(113));
    EXPECT_FALSE(CursorBlinkOn(114));
    EXPECT_FALSE(CursorBlinkOn(227));
    EXPECT_TRUE(CursorBlinkOn(228));
    EXPECT_EQ(NextCursorBlink(0), 114u);
    // Asked at the very moment of a change, it gives the following one, not the same time again.
    EXPECT_EQ(NextCursorBlink(114), 228u);
}

// Copies one byte for each dot row, with the leftmost dot in the highest bit.
std::vector<uint8_t> Glyph(uint8_t byte) {
    const uint8_t* rows = Cp437GlyphRows(byte);
    return std::vector<uint8_t>(rows, rows + GlyphHeight);
}

TEST(Font, BlockElementsFillExactlyTheirPartOfTheCell) {
    const std::vector<uint8_t> blank(16, 0x00), full(16, 0xFF);
    std::vector<uint8_t> upper(16, 0x00), lower(16, 0xFF);
    std::fill(upper.begin(), upper.begin() + 8, 0xFF);
    std::fill(lower.begin(), lower.begin() + 8, 0x00);
    EXPECT_EQ(Glyph(0xDB), full);
    EXPECT_EQ(Glyph(0xDF), upper);
    EXPECT_EQ(Glyph(0xDC), lower);
    // The left half is the high four bits, 0xF0, in all 16 rows.
    EXPECT_EQ(Glyph(0xDD), std::vector<uint8_t>(16, 0xF0));
    EXPECT_EQ(Glyph(0xDE), std::vector<uint8_t>(16, 0x0F));
    EXPECT_EQ(Glyph(' '), blank);
    EXPECT_EQ(Glyph(0), blank);
}

// Counts the set bits of all rows; a full block has 16 x 8 = 128.
int DotCount(uint8_t byte) {
    int dots = 0;
    for (uint8_t row : Glyph(byte))
        for (int bit = 0; bit < 8; ++bit) dots += (row >> bit) & 1;
    return dots;
}

TEST(Font, ShadesGrowDarkerFromLightToDark) {
    // Without this a blank light shade would still pass the comparisons below.
    EXPECT_LT(0, DotCount(0xB0));
    EXPECT_LT(DotCount(0xB0), DotCount(0xB1));
    EXPECT_LT(DotCount(0xB1), DotCount(0xB2));
    EXPECT_LT(DotCount(0xB2), DotCount(0xDB));
}

// Eight-dot cells have no ninth column to stretch a line: the glyphs of
// frames must reach the cell's edges themselves for frames to join up.
TEST(Font, LineDrawingGlyphsReachTheEdgesTheyJoin) {
    const struct {
        uint8_t Byte;
        bool LeftRight, TopBottom;
    } cases[] = {{0xC4, true, false}, {0xCD, true, false}, {0xB3, false, true},
                 {0xBA, false, true}, {0xC5, true, true},  {0xCE, true, true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> g = Glyph(c.Byte);
        // The two sides may be reached in different rows. The comparison works both ways: a
        // vertical line such as 0xB3 must not touch both sides.
        bool left = false, right = false;
        for (uint8_t row : g) {
            left = left || (row & 0x80) != 0;
            right = right || (row & 0x01) != 0;
        }
        EXPECT_EQ(left && right, c.LeftRight) << "byte " << int{c.Byte};
        EXPECT_EQ(g.front() != 0 && g.back() != 0, c.TopBottom) << "byte " << int{c.Byte};
    }
}

}  // namespace
