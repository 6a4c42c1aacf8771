// The picture in grey shades, for terminals of 16 colours or fewer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/terminal/grey_shades.h"

namespace {

// A 320x200 frame whose palette entries 0..63 are the grey ramp of the
// splash picture, each pixel given by its column and row.
template <typename Level>
std::unique_ptr<EmulatedDisplay> Frame(Level level) {
    auto display = std::make_unique<EmulatedDisplay>();
    for (uint8_t i = 0; i < 64; ++i) display->Palette[i] = {i, i, i};
    for (int y = 0; y < GraphicsHeight; ++y)
        for (int x = 0; x < GraphicsWidth; ++x)
            display->Pixels[static_cast<size_t>(y * GraphicsWidth + x)] = static_cast<uint8_t>(level(x, y));
    return display;
}

const std::map<uint8_t, double> GreyLevel = {{PcBlack, 0}, {PcDarkGrey, 21}, {PcLightGrey, 42}, {PcWhite, 63}};
const std::map<char32_t, double> Cover = {
    {U' ', 0}, {U'\u2591', 0.25}, {U'\u2592', 0.5}, {U'\u2593', 0.75}, {U'\u2588', 1},
    {U'.', 0.25}, {U'+', 0.5},     {U'#', 0.75},     {U'@', 1}};

// The brightness a cell shows, in 6-bit levels.
double Shown(const ShadedCell& cell) {
    const double back = GreyLevel.at(cell.Background), front = GreyLevel.at(cell.Foreground);
    return back + Cover.at(cell.Glyph) * (front - back);
}

TEST(GreyShades, OnlyTheFourGreysAndTheShadingSymbolsWithBackgroundsTheTerminalHas) {
    const auto ramp = Frame([](int x, int y) { return (x * 64 / GraphicsWidth + y / 50) % 64; });
    for (ShadeGlyphs glyphs : {ShadeGlyphs::Unicode, ShadeGlyphs::Ascii}) {
        for (ShadeColors colors : {ShadeColors::Sixteen, ShadeColors::Eight}) {
            for (const ShadedCell& cell : ShadeFrame(*ramp, 80, 30, colors, glyphs)) {
                ASSERT_TRUE(GreyLevel.count(cell.Foreground)) << int(cell.Foreground);
                ASSERT_TRUE(GreyLevel.count(cell.Background)) << int(cell.Background);
                ASSERT_TRUE(Cover.count(cell.Glyph)) << uint32_t(cell.Glyph);
                if (cell.Glyph != U' ') {
                    ASSERT_EQ(cell.Glyph < 0x80, glyphs == ShadeGlyphs::Ascii) << uint32_t(cell.Glyph);
                }
                if (colors == ShadeColors::Eight) {
                    ASSERT_TRUE(cell.Background == PcBlack || cell.Background == PcLightGrey)
                        << int(cell.Background);
                }
            }
        }
    }
}

TEST(GreyShades, ARampFromBlackToWhiteGetsBrighterCellByCell) {
    const auto ramp = Frame([](int x, int) { return x * 64 / GraphicsWidth; });
    struct Case {
        ShadeColors Colors;
        ShadeGlyphs Glyphs;
        double Brightest;   // what the white end of the ramp shows
        int Steps;          // every mix is used
    };
    const Case cases[] = {
        {ShadeColors::Sixteen, ShadeGlyphs::Unicode, 63, 12},
        {ShadeColors::Eight, ShadeGlyphs::Unicode, 63, 12},
        {ShadeColors::None, ShadeGlyphs::Unicode, 1, 4},
        {ShadeColors::Sixteen, ShadeGlyphs::Ascii, 63, 12},
        // Dark grey and white stand only in front: ASCII cannot fill a cell with them.
        {ShadeColors::Eight, ShadeGlyphs::Ascii, 42 + 0.75 * 21, 10},
        {ShadeColors::None, ShadeGlyphs::Ascii, 1, 4},
    };
    for (const Case& c : cases) {
        const std::vector<ShadedCell> cells = ShadeFrame(*ramp, 64, 1, c.Colors, c.Glyphs);
        ASSERT_EQ(cells.size(), 64u);
        // Without colours the symbols alone say how bright a cell is.
        auto shown = [&c](const ShadedCell& cell) {
            return c.Colors == ShadeColors::None ? Cover.at(cell.Glyph) : Shown(cell);
        };
        int steps = 0;
        for (size_t i = 1; i < cells.size(); ++i) {
            EXPECT_GE(shown(cells[i]), shown(cells[i - 1])) << "cell " << i;
            steps += shown(cells[i]) > shown(cells[i - 1]);
        }
        const int which = static_cast<int>(&c - cases);
        EXPECT_EQ(shown(cells.front()), 0) << "case " << which;
        EXPECT_EQ(shown(cells.back()), c.Brightest) << "case " << which;
        EXPECT_EQ(steps, c.Steps) << "case " << which;
    }
}

TEST(GreyShades, EachCellShowsTheMeanOfThePixelsItCovers) {
    // Left half black, right half white; and a fine checkerboard of
    // black and light grey, which averages to 21 (dark grey).
    const auto halves = Frame([](int x, int) { return x < GraphicsWidth / 2 ? 0 : 63; });
    const auto checkers = Frame([](int x, int y) { return (x + y) % 2 ? 42 : 0; });
    const std::vector<ShadedCell> two = ShadeFrame(*halves, 2, 1, ShadeColors::Sixteen);
    EXPECT_EQ(Shown(two[0]), 0);
    EXPECT_EQ(Shown(two[1]), 63);
    EXPECT_EQ(ShadeFrame(*halves, 2, 1, ShadeColors::Eight)[1].Glyph, U'\u2588');   // white only in front
    for (const ShadedCell& cell : ShadeFrame(*checkers, 40, 25, ShadeColors::Sixteen)) {
        EXPECT_EQ(cell.Background, PcDarkGrey);
        EXPECT_EQ(cell.Glyph, U' ');
    }
}

}  // namespace
