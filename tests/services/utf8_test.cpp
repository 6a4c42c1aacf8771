// The one UTF-8 decoder: well-formed characters, and each ill-formed part
// replaced once, as Unicode's maximal subparts (section 3.9).
#include <string>

#include <gtest/gtest.h>

#include "services/utf8.h"

namespace {

constexpr char32_t R = ReplacementCharacter;

struct DecodeCase {
    const char* Name;
    std::string Bytes;
    std::u32string Characters;
};

TEST(Utf8, DecodesWellFormedTextAndReplacesEachMaximalSubpartOnce) {
    // A \x escape takes in as many hex digits as follow it, so the b, c and d of table 3-8 are
    // written \x62, \x63 and \x64; a plain z ends an escape by itself. Where a lead byte rules out
    // the byte after it, as in \xE0\x80, the lead counts as one part and each stray continuation
    // byte as another.
    const DecodeCase cases[] = {
        {"one to four bytes", "a\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80", U"a\u00E9\u2591\U0001F600"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        // Unicode 15, table 3-8: one replacement for each maximal subpart.
        {"table 3-8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
        {"overlong two bytes", "\xC0\xAF", {R, R}},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"a surrogate", "\xED\xA0\x80", {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead bytes UTF-8 never uses", "\xF5\xFF", {R, R}},
        {"a character cut short by the end", "a\xE2\x96", {U'a', R}},
        {"a character cut short by ASCII", "\xE2\x96z", {R, U'z'}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(DecodeUtf8(c.Bytes), c.Characters) << c.Name;
}

TEST(Utf8, CharacterAtGivesTheLengthOfOneWellFormedCharacterOnly) {
    char32_t c = 0;
    // The index is a byte index: 1 skips the x, and the 3 returned is the length of E2 96 91.
    EXPECT_EQ(Utf8CharacterAt("x\xE2\x96\x91y", 1, c), 3u);
    EXPECT_EQ(c, U'\u2591');
    EXPECT_EQ(Utf8CharacterAt("\xE2\x96", 0, c), 0u);       // cut short
    EXPECT_EQ(Utf8CharacterAt("\xE2\x96z", 0, c), 0u);      // interrupted
    EXPECT_EQ(Utf8CharacterAt("\x80", 0, c), 0u);           // a continuation byte alone
}

TEST(Utf8, EncodingAndDecodingGiveBackEveryScalarValue) {
    std::string text;
    std::u32string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and have no well-formed encoding; skipping these 2048
        // leaves 1,112,064 characters, U+0000 among them.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        AppendUtf8(text, c);
        all += c;
    }
    EXPECT_EQ(DecodeUtf8(text), all);
}

}  // namespace
