// The terminal's key decoder: byte sequences as terminals send them, and
// what arrives as PC keys.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

std::string KeyName(Key key) {
    static const struct {
        uint8_t Scan;
        const char* Name;
    } scans[] = {{ScanF1, "F1"},     {ScanF1 + 1, "F2"}, {ScanF1 + 4, "F5"},   {ScanF10, "F10"},
                 {ScanUp, "Up"},     {ScanDown, "Down"}, {ScanLeft, "Left"},   {ScanRight, "Right"},
                 {ScanHome, "Home"}, {ScanEnd, "End"},   {ScanPgUp, "PgUp"},   {ScanPgDn, "PgDn"},
                 {ScanIns, "Ins"},   {ScanDel, "Del"}};
    char name[16];
    if (key.Char == 0) {
        for (const auto& s : scans)
            if (s.Scan == key.Scan) return std::string("<") + s.Name + ">";
        std::snprintf(name, sizeof name, "<scan %02X>", key.Scan);
        return name;
    }
    if (key.Char == EnterChar) return "<Enter>";
    if (key.Char == EscChar) return "<Esc>";
    if (key.Char == BackspaceChar) return "<BS>";
    if (key.Char >= 0x20 && key.Char < 0x7F) return std::string(1, static_cast<char>(key.Char));
    std::snprintf(name, sizeof name, "<%02X>", key.Char);
    return name;
}

// What came out, one word per key or event, for readable comparisons.
std::string Words(const std::vector<TerminalInput>& inputs) {
    std::string words;
    for (const TerminalInput& input : inputs) {
        if (!words.empty()) words += ' ';
        switch (input.Kind) {
            case InputKind::Key: words += KeyName(input.Pressed); break;
            case InputKind::Refused: words += "<bell>"; break;
            case InputKind::Suspend: words += "<suspend>"; break;
        }
    }
    return words;
}

std::vector<TerminalInput> Feed(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<TerminalInput> out;
    DecodeBytes(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    return out;
}

// One burst of bytes, then a pause long enough for anything held.
std::string Decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<TerminalInput> out = Feed(decoder, bytes);
    DecodeQuiet(decoder, out);
    return Words(out);
}

struct DecodeCase {
    const char* Name;
    std::string Bytes;
    const char* Keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.Name; }

class KeyDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoding, TerminalBytesArriveAsPcKeys) { EXPECT_EQ(Decode(GetParam().Bytes), GetParam().Keys); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoding,
    ::testing::Values(
        DecodeCase{"AsciiAndControls", "a1 \r\t\x03", "a 1   <Enter> <09> <03>"},
        DecodeCase{"DelIsBackspace", "\x7f\x08", "<BS> <BS>"},
        DecodeCase{"CtrlSpaceIsNoKey", std::string("a\0b", 3), "a b"},
        DecodeCase{"CtrlZSuspends", "\x1a", "<suspend>"},
        DecodeCase{"CursorKeysNormalAndApplication", "\x1b[A\x1b[D\x1bOB\x1bOC", "<Up> <Left> <Down> <Right>"},
        DecodeCase{"HomeAndEndEveryWay", "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
                   "<Home> <Home> <Home> <Home> <End> <End> <End> <End>"},
        DecodeCase{"EditingAndPageKeys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "<Ins> <Del> <PgUp> <PgDn>"},
        DecodeCase{"FunctionKeysOfEachTerminal", "\x1bOP\x1b[11~\x1b[[A\x1bOQ\x1b[[E\x1b[15~\x1b[21~",
                   "<F1> <F1> <F1> <F2> <F5> <F5> <F10>"},
        DecodeCase{"KeysWithModifiersAreDropped", "\x1b[1;5A\x1b[15;2~\x1bO2P\x1b[11^\x1b[2$x",
                   "x"},
        DecodeCase{"KeysThePcDidNotHaveAreDropped", "\x1b[23~\x1b[Z\x1b[99~\x1b[1;2Sy", "y"},
        DecodeCase{"KeypadInApplicationMode", "\x1bOw\x1bOp\x1bOk\x1bOM\x1bOn", "7 0 + <Enter> ."},
        DecodeCase{"ReportsAndStringsAreDropped", "\x1b[?1;2c\x1b]0;title\x07\x1bPq#0\x1b\\\x1b_Gi=1;OK\x1b\\z",
                   "z"},
        DecodeCase{"AnEscInsideAStringStartsAKey", "\x1b]0;cut\x1b[A", "<Up>"},
        DecodeCase{"EscOneIsF1", "\x1b" "1", "<F1>"},
        DecodeCase{"EscAndAnotherKeyIsEscThenTheKey", "\x1b" "2\x1bx", "<Esc> 2 <Esc> x"},
        DecodeCase{"ALoneEscAfterAPause", "\x1b", "<Esc>"},
        DecodeCase{"TwoEscs", "\x1b\x1b", "<Esc> <Esc>"},
        DecodeCase{"AControlByteCutsASequenceShort", "\x1b[12\r\x1bO\x03", "<Enter> <03>"},
        DecodeCase{"AnUnfinishedSequenceIsDroppedAfterAPause", "\x1b[1;", ""},
        DecodeCase{"Utf8ToCodePage437", "\xc3\xa9\xc2\xbd\xe2\x96\x91\xc3\x87", "<82> <AB> <B0> <80>"},
        DecodeCase{"NoCodePage437CharacterIsRefused", "\xe2\x82\xac\xe2\x98\xba" "a", "<bell> <bell> a"},
        DecodeCase{"Latin1ByteIsRefusedAndTheRestArrives", "1\xe9" "234\r", "1 <bell> 2 3 4 <Enter>"},
        DecodeCase{"OverlongSurrogateAndTooLargeAreRefused", "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80q",
                   "<bell> <bell> <bell> <bell> <bell> <bell> <bell> <bell> <bell> q"},
        DecodeCase{"ACharacterCutShortIsRefusedOnce", "\xe2\x82" "b\xf0\x9f", "<bell> b <bell>"},
        DecodeCase{"PasteArrivesWithoutItsLineEnds", "\x1b[200~3\r\n\x1b[201~\r", "3 <Enter>"},
        DecodeCase{"PasteHasNoControlsEscapesOrFunctionKeys",
                   "\x1b[200~a\x03\x1a\x1b" "1\x1b[A\x1bOP\x7f\xc3\xa9\x1b[201~", "a 1 <82>"},
        DecodeCase{"APastedCharacterWithoutCodePage437IsRefused", "\x1b[200~\xe2\x82\xac" "b\x1b[201~",
                   "<bell> b"}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.Name); });

// In a locale of one byte a character the byte is the character: Latin-1
// (each byte its own code point), and ASCII, where no byte above 0x7F is
// one. UTF-8's bytes are no more than bytes then.
TEST(KeyDecoder, ALocaleOfOneByteACharacterHasItsOwnCharacters) {
    char32_t latin1[128], ascii[128] = {};
    for (char32_t b = 0; b < 128; ++b) latin1[b] = 0x80 + b;
    const struct {
        const char32_t* Charset;
        std::string Bytes;
        const char* Keys;
    } cases[] = {
        {latin1, "\xe9\xbd\xc7" "a\x80\x1b[A", "<82> <AB> <80> a <bell> <Up>"},
        {latin1, "\xc3\xa9", "<bell> <bell>"},   // A tilde and the copyright sign, which code page 437 lacks
        {ascii, "\xe9" "b\xc3\xa9\r", "<bell> b <bell> <bell> <Enter>"},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        decoder.SingleByteCharset = c.Charset;
        std::vector<TerminalInput> out = Feed(decoder, c.Bytes);
        DecodeQuiet(decoder, out);
        EXPECT_EQ(Words(out), c.Keys) << (c.Charset == latin1 ? "Latin-1" : "ASCII");
    }
}

TEST(KeyDecoder, SequencesAndCharactersSplitOverReadsArriveWhole) {
    const std::string bytes = "\x1b[1~\xc3\xa9\x1b" "1\x1bOA";
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        KeyDecoder decoder;
        std::vector<TerminalInput> out = Feed(decoder, bytes.substr(0, cut));
        const std::vector<TerminalInput> rest = Feed(decoder, bytes.substr(cut));
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(Words(out), "<Home> <82> <F1> <Up>") << "cut after " << cut;
    }
}

TEST(KeyDecoder, HowLongItWaitsDependsOnWhatItHolds) {
    KeyDecoder decoder;
    EXPECT_EQ(DecoderPatienceMs(decoder), -1);
    EXPECT_EQ(Words(Feed(decoder, "\x1b")), "");   // Esc, or the start of a sequence, or Esc 1
    EXPECT_EQ(DecoderPatienceMs(decoder), EscapeFollowMs);
    Feed(decoder, "[");
    EXPECT_EQ(DecoderPatienceMs(decoder), SequenceGapMs);
    Feed(decoder, "A\xc3");
    EXPECT_EQ(DecoderPatienceMs(decoder), SequenceGapMs);
    Feed(decoder, "\xa9\x1b]");
    EXPECT_EQ(DecoderPatienceMs(decoder), ControlStringGapMs);
    Feed(decoder, "\x07");
    EXPECT_EQ(DecoderPatienceMs(decoder), -1);
}

// Long runs of what starts a sequence, pasted on a small stack: each
// costs the same stack as one.
void* DecodeLongRuns(void* result) {
    auto& words = *static_cast<std::vector<std::string>*>(result);
    for (const std::string& unit : {std::string("\x1b"), std::string("\x1bO"), std::string("\x1b["),
                                   std::string("\x1b]"), std::string("\xe2")}) {
        std::string run;
        for (int i = 0; i < 300000; ++i) run += unit;
        KeyDecoder decoder;
        std::vector<TerminalInput> out = Feed(decoder, run + "zz");
        DecodeQuiet(decoder, out);
        size_t escs = 0, bells = 0;
        for (const TerminalInput& input : out) {
            escs += input.Kind == InputKind::Key && input.Pressed.Char == EscChar;
            bells += input.Kind == InputKind::Refused;
        }
        const std::string last = out.empty() ? "none" : KeyName(out.back().Pressed);
        words.push_back(std::to_string(escs) + " " + std::to_string(bells) + " " + last);
    }
    return nullptr;
}

TEST(KeyDecoder, LongRunsOfEscapesTakeConstantStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    std::vector<std::string> words;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, DecodeLongRuns, &words), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Esc count, bell count, last key, after the run and "zz": a run of
    // Esc is as many Esc keys; each ESC O or ESC [ cuts the one before
    // short and the last ends in the first z; a string swallows all up to
    // its end, which never comes; each lone E2 is refused.
    EXPECT_EQ(words, (std::vector<std::string>{"300000 0 z", "0 0 z", "0 0 z", "0 0 none", "0 300000 z"}));
}

}  // namespace
