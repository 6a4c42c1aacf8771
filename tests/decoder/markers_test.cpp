// The marker segment readers and the statuses of the header stages.
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "decoder/state.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"

namespace {

Bytes Com() { return Segment(0xFE, {'h', 'i'}); }
Bytes Jfif() { return JfifApp0(); }
Bytes DqtTable0() { return Dqt({{0x00, Filled(1)}}); }
Bytes Frame() { return Sof(0xC0, 8, 8); }
Bytes DhtDc() { return Dht(0x00, LuminanceDc()); }
Bytes DhtAc() { return Dht(0x10, LuminanceAc()); }
Bytes Tables() { return Join({DhtDc(), DhtAc()}); }
// The explicit length 5 keeps the identifier's closing zero byte, which a plain C string
// conversion would drop. The identifier differs from JFIF's, so the look-ahead can skip the
// segment.
Bytes Extension() { return App0(std::string("JFXX\0", 5), {0x10, 1, 2, 3}); }
// One block of mid grey: DC 0, EOB.
Bytes OneBlock() { return ScanWriter().Block(DcOnly(0)).Finish(); }
Bytes Tail() { return Join({Sos(), OneBlock(), Eoi()}); }
// A DHT segment holding the DC and the AC table.
Bytes TwoTablesInOneDht() {
    // The first four bytes of each segment are its marker and length. Without them the class byte,
    // counts and symbols of both tables can follow one another under a single new marker and
    // length.
    const Bytes dc = DhtDc();
    const Bytes ac = DhtAc();
    return Segment(0xC4, Join({Bytes(dc.begin() + 4, dc.end()), Bytes(ac.begin() + 4, ac.end())}));
}
// The picture that gives status 0. Most of the cases below are this sequence with one segment
// added, dropped, moved or replaced.
Bytes Valid() { return Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Tail()}); }

// Opens SOI followed by the bytes and reads the SOI: the readers then
// start at position 3, as they do in a picture.
void OpenAfterSoi(const Bytes& bytes) {
    // Positions count from 1, so the two SOI bytes leave the reader at 3. Expected positions below
    // are written as 3 plus the bytes consumed.
    OpenBytes(Join({Soi(), bytes}));
    int16_t status = -1;
    ReadStartOfImage(status);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(status, 0);
}

// ---- the stages and their statuses ----

struct StatusCase {
    const char* Name;
    Bytes File;
    int16_t Status;
};
// GoogleTest finds this overload by argument lookup and prints the name and status in place of the
// raw bytes of the case.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.Name << " (status " << c.Status << ")"; }

// Each case stops at the first stage that does not find what it needs: 1 for SOI, 2 for the JFIF
// APP0, 3 for DQT, 4 for SOF0, 5 for the first DHT, 6 for SOS, 7 for the component count, 8 for
// the scan data or EOI. An unexpected segment is thus reported by the stage that meets it: a COM
// before SOS gives 6, the same COM before SOF0 gives 4.
std::vector<StatusCase> StatusCases() {
    const Bytes dht2 = TwoTablesInOneDht();
    // Three components, the first sampled 2 by 2. The headers are well formed, so the readers
    // accept them and the refusal comes later, as status 7.
    const Bytes colour = Join({Sof(0xC0, 8, 8, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}), Tables()});
    const Bytes colourScan = Sos({{1, 0x00}, {2, 0x11}, {3, 0x11}});
    return {
        {"valid_picture", Valid(), 0},
        {"empty_file", {}, 1},
        {"no_SOI_marker", Join({Jfif(), DqtTable0(), Frame(), Tables(), Tail()}), 1},
        {"SOI_bytes_swapped", Join({{0xD8, 0xFF}, Jfif(), DqtTable0(), Frame(), Tables(), Tail()}), 1},
        {"COM_before_JFIF", Join({Soi(), Com(), Jfif(), DqtTable0(), Frame(), Tables(), Tail()}), 2},
        {"APP1_before_JFIF", Join({Soi(), Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}), Jfif(), DqtTable0(), Frame(),
                                   Tables(), Tail()}),
         2},
        {"DQT_directly_after_SOI", Join({Soi(), DqtTable0(), Frame(), Tables(), Tail()}), 2},
        {"other_APP0_first", Join({Soi(), Extension(), Jfif(), DqtTable0(), Frame(), Tables(), Tail()}), 2},
        {"no_DQT", Join({Soi(), Jfif(), Frame(), Tables(), Tail()}), 3},
        {"two_further_APP0", Join({Soi(), Jfif(), Extension(), Extension(), DqtTable0(), Frame(), Tables(), Tail()}),
         3},
        {"JFIF_header_twice", Join({Soi(), Jfif(), Jfif(), DqtTable0(), Frame(), Tables(), Tail()}), 3},
        {"COM_between_DQT_and_SOF0", Join({Soi(), Jfif(), DqtTable0(), Com(), Frame(), Tables(), Tail()}), 4},
        {"SOF1_extended", Join({Soi(), Jfif(), DqtTable0(), Sof(0xC1, 8, 8), Tables(), Tail()}), 4},
        {"SOF2_progressive", Join({Soi(), Jfif(), DqtTable0(), Sof(0xC2, 8, 8), Tables(), Tail()}), 4},
        {"DRI_before_SOF0", Join({Soi(), Jfif(), DqtTable0(), Dri(4), Frame(), Tables(), Tail()}), 4},
        {"no_DHT", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tail()}), 5},
        {"DRI_before_DHT", Join({Soi(), Jfif(), DqtTable0(), Frame(), Dri(4), Tables(), Tail()}), 5},
        {"COM_before_SOS", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Com(), Tail()}), 6},
        {"two_DRI", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Dri(4), Dri(4), Tail()}), 6},
        {"DHT_holding_two_tables", Join({Soi(), Jfif(), DqtTable0(), Frame(), dht2, Tail()}), 6},
        {"EOI_for_SOS", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Eoi()}), 6},
        {"three_components", Join({Soi(), Jfif(), DqtTable0(), colour, colourScan, OneBlock(), Eoi()}), 7},
        {"no_component", Join({Soi(), Jfif(), DqtTable0(), Sof(0xC0, 8, 8, {}), Tables(), Tail()}), 7},
        {"four_components",
         Join({Soi(), Jfif(), DqtTable0(), Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}}),
               Tables(), Tail()}),
         7},
        {"no_EOI", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Sos(), OneBlock()}), 8},
        {"byte_between_data_and_EOI", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Sos(), OneBlock(), {0},
                                            Eoi()}),
         8},
        {"cut_inside_data", Join({Soi(), Jfif(), DqtTable0(), Sof(0xC0, 64, 64), Tables(), Sos(), OneBlock()}), 8},
        {"extension_APP0_skipped", Join({Soi(), Jfif(), Extension(), DqtTable0(), Frame(), Tables(), Tail()}), 0},
        {"DRI_before_SOS", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Dri(4), Tail()}), 0},
        {"two_DQT_segments", Join({Soi(), Jfif(), DqtTable0(), Dqt({{0x01, Filled(2)}}), Frame(), Tables(), Tail()}),
         0},
        {"JFIF_thumbnail", Join({Soi(), JfifApp0(2, 3), DqtTable0(), Frame(), Tables(), Tail()}), 0},
        {"three_DHT_segments", Join({Soi(), Jfif(), DqtTable0(), Frame(), Tables(), Dht(0x01, LuminanceDc()), Tail()}),
         0},
    };
}

// DecoderTest is already a fixture, so only the parameter interface is added to it.
class StatusTest : public DecoderTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, StageGivesItsStatusAndOnlyTheDisplayPhaseBeeps) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(RunSplash(c.File), c.Status);
    // Status 8 belongs with 0 here: the end of the picture is examined after the display phase, so
    // a missing EOI is noticed when the picture has been shown. Statuses 1 to 7 stop before that
    // phase and must stay silent.
    const bool displayed = c.Status == 0 || c.Status == 8;
    EXPECT_EQ(ScriptedBeeps(), displayed ? 2 : 0);
    EXPECT_EQ(Display.Mode, 0);
    // The text size is checked only after a display phase, as the other statuses never entered
    // one.
    if (displayed) {
        EXPECT_EQ(Display.Cols, 80);
        EXPECT_EQ(Display.Rows, 25);
    }
}

// GoogleTest needs test names that are unique and made of letters, digits and underscores, which
// is why the case names are written that way.
INSTANTIATE_TEST_SUITE_P(Stages, StatusTest, ::testing::ValuesIn(StatusCases()),
                         [](const ::testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.Name); });

TEST_F(DecoderTest, AFailedStageNamesWhatItFoundAndWhere) {
    // Positions count from 1, so whatever follows these three segments begins at byte head.size()
    // + 1.
    const Bytes head = Join({Soi(), Jfif(), DqtTable0()});
    struct Case {
        Bytes File;
        int16_t Status;
        std::string Finding;
    };
    // A finding names the marker, or gives the raw bytes when they are no marker, and then the
    // position. In an APP0 identifier, the control byte 0x01 and the double quote come out as \x01
    // and \x22, so the quoted text stays unambiguous. Status 7 has no position, since it is about
    // a count and not a place in the file.
    const Case cases[] = {
        {{}, 1, "the file is empty"},
        {{'G', 'I', 'F', '8'}, 1, "found bytes 0x47 0x49 (no marker) at byte 1"},
        {Join({Soi(), Com()}), 2, "found COM at byte 3"},
        {Join({Soi(), App0(std::string("Exif\0", 5), {0, 0}), Jfif()}), 2,
         "found APP0 with the identifier \"Exif\" at byte 3"},
        {Join({Soi(), App0("AB\x01\"C", {})}), 2, "found APP0 with the identifier \"AB\\x01\\x22C\" at byte 3"},
        {Join({head, Sof(0xC2, 8, 8), Tables(), Tail()}), 4,
         "found SOF2 (progressive) at byte " + std::to_string(head.size() + 1)},
        // The look-ahead found the end of the file and stepped back two
        // bytes over nothing: the DQT reader then read the JFIF header's
        // last two bytes.
        {Join({Soi(), Jfif()}), 3, "found bytes 0x00 0x00 (no marker) at byte " + std::to_string(2 + Jfif().size() - 1)},
        {Join({head, Frame(), Tables(), Sos(), OneBlock(), {0xFF}}), 8, "found the last byte of the file, 0xFF, at byte " +
             std::to_string(head.size() + Frame().size() + Tables().size() + Sos().size() + OneBlock().size() + 1)},
        {Join({head, Frame(), Tables(), Eoi()}), 6,
         "found EOI at byte " + std::to_string(head.size() + Frame().size() + Tables().size() + 1)},
        {Join({head, Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}), Tables(), Tail()}), 7,
         "the frame has 3 components"},
    };
    for (const Case& c : cases) {
        // The finding is compared only when the status is right, as it is looked up by that
        // status.
        ASSERT_EQ(RunSplash(c.File), c.Status) << c.Finding;
        EXPECT_EQ(SplashFailureFinding(c.Status), c.Finding);
        CloseFile();
    }
    EXPECT_EQ(SplashFailureFinding(0), "");
}

TEST_F(DecoderTest, OnlyARefusedPictureIsToldToBeReEncoded) {
    // The loop covers every status. Only 1 to 7 are refusals; 0 has nothing to remedy, and with 8
    // the picture was shown.
    for (int16_t status = 0; status <= 8; ++status)
        EXPECT_EQ(std::string(SplashRemedy(status)).empty(), status == 0 || status == 8) << status;
}

// ---- the readers one by one ----

using ReaderTest = DecoderTest;

TEST_F(ReaderTest, ReadWordIsHighByteFirstAndWrapsToSixteenBits) {
    // Seven bytes make three whole words and a half. 0x8000 is 32768, which becomes 32768 - 65536
    // = -32768 in 16 bits.
    OpenBytes({0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(ReadWord(), 0x1234);
    EXPECT_EQ(ReadWord(), -32768);
    EXPECT_EQ(ReadWord(), -1);
    EXPECT_EQ(ReadWord(), 0x7F00);   // past the end: a zero byte
}

TEST_F(ReaderTest, OptionalReaderOnAnotherMarkerStepsBackAndKeepsItsFailureStatus) {
    // The lambdas bring all readers to one signature: they supply ReadAppHeader's first argument
    // and drop the status that ReadRestartInterval does not have.
    struct Reader {
        const char* Name;
        void (*Run)(int16_t&);
        int16_t Failure;
    };
    static const Reader readers[] = {
        {"APP0 JFIF", [](int16_t& s) { const int16_t first = 1; ReadAppHeader(first, s); }, 2},
        {"APP0 look-ahead", [](int16_t& s) { const int16_t first = 0; ReadAppHeader(first, s); }, 2},
        {"DQT", ReadQuantTables, 3},
        {"SOF0", ReadFrameHeader, 4},
        {"DHT", ReadHuffmanTable, 5},
        {"DRI", [](int16_t&) { ReadRestartInterval(); }, 99},
        {"SOS", ReadScanHeader, 6},
    };
    for (const Reader& reader : readers) {
        // EOI is a valid marker that none of these readers accepts, so each one takes the path for
        // a marker that is not its own.
        OpenAfterSoi(Join({Eoi(), Tables()}));
        // 99 is no stage's status. It shows that a reader wrote its own failure, and for DRI that
        // nothing was written.
        int16_t status = 99;
        reader.Run(status);
        EXPECT_EQ(status, reader.Failure) << reader.Name;
        // Back at the first byte of the marker, so the next reader can try the same one. Optional
        // segments depend on this.
        EXPECT_EQ(GetPosition(), 3) << reader.Name;
        CloseFile();
    }
}

TEST_F(ReaderTest, StartAndEndReadersDoNotStepBack) {
    // The two markers are in each other's place, so both readers fail. Each still consumes its two
    // bytes: the position goes from 1 to 3, then to 5.
    OpenBytes({0xFF, 0xD9, 0xFF, 0xD8});
    int16_t status = -1;
    ReadStartOfImage(status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(GetPosition(), 3);
    ReadEndOfImage(status);
    EXPECT_EQ(status, 8);
    EXPECT_EQ(GetPosition(), 5);
}

TEST_F(ReaderTest, JfifHeaderIsStoredAndItsThumbnailSkipped) {
    // Version 1.2, units 2, densities 0x012C = 300 and 0x8000 = -32768, then a thumbnail of 2 by
    // 3.
    Bytes data = {1, 2, 2, 0x01, 0x2C, 0x80, 0x00, 2, 3};
    data.push_back(0xFF);   // a DQT marker if the skip fell short
    data.push_back(0xDB);
    // The thumbnail needs 3 bytes for each of its 2 * 3 pixels, 18 in all: the two marker bytes
    // above and these 16.
    data.resize(data.size() + 16, 0x55);
    const Bytes header = App0(std::string("JFIF\0", 5), data);
    OpenAfterSoi(Join({header, DqtTable0()}));
    int16_t status = -1;
    const int16_t first = 1;
    ReadAppHeader(first, status);
    EXPECT_EQ(status, 0);
    const JfifRecord& jfif = Decoder.JfifInfo;
    EXPECT_EQ(jfif.Version[0], 1);
    EXPECT_EQ(jfif.Version[1], 2);
    EXPECT_EQ(jfif.Units, 2);
    EXPECT_EQ(jfif.XDensity, 300);
    EXPECT_EQ(jfif.YDensity, -32768);
    EXPECT_EQ(jfif.XThumbnail, 2);
    EXPECT_EQ(jfif.YThumbnail, 3);
    EXPECT_EQ(GetPosition(), 3 + static_cast<int32_t>(header.size()));
    // Finding the real DQT right behind the header confirms the skip from the reader's side too.
    ReadQuantTables(status);
    EXPECT_EQ(status, 0);
}

TEST_F(ReaderTest, LookAheadSkipsAnotherApplicationsSegmentWhole) {
    OpenAfterSoi(Join({Extension(), DqtTable0()}));
    int16_t status = -1;
    const int16_t lookAhead = 0;
    ReadAppHeader(lookAhead, status);
    // The look-ahead reports 2 even for a segment it skipped properly. This does not refuse the
    // picture: the stage case with one extension APP0 ends with 0.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(GetPosition(), 3 + static_cast<int32_t>(Extension().size()));
}

TEST_F(ReaderTest, LookAheadLeavesASecondJfifHeaderHalfRead) {
    OpenAfterSoi(Join({JfifApp0(1, 1), DqtTable0()}));
    int16_t status = -1;
    const int16_t lookAhead = 0;
    ReadAppHeader(lookAhead, status);
    EXPECT_EQ(status, 2);
    // Two bytes of marker, two of length and five of identifier make 9. The rest of the segment is
    // left unread, so a DQT reader starting here finds no marker, which is how a repeated JFIF
    // header ends in status 3.
    EXPECT_EQ(GetPosition(), 3 + 9);   // behind the identifier
    // The segment says 1, so a zero here shows that the second header's fields were not stored.
    EXPECT_EQ(Decoder.JfifInfo.XThumbnail, 0);
}

TEST_F(ReaderTest, OneDqtSegmentOfTwoTablesFillsBothAndCountsTwo) {
    std::array<uint8_t, 64> ramp{};
    // Runs from 3 to 63 * 4 + 3 = 255 with no value twice, so an entry stored at the wrong index
    // shows. The top values also show that bytes are not taken as signed.
    for (int k = 0; k < 64; ++k) ramp[static_cast<size_t>(k)] = static_cast<uint8_t>(k * 4 + 3);
    const Bytes dqt = Dqt({{0x00, ramp}, {0x01, Filled(255)}});
    // The length field counts itself: 2 + 2 * 65 = 132, where 65 is one table number byte and 64
    // values. The marker's two bytes come on top.
    ASSERT_EQ(dqt.size(), 2u + 132u);
    OpenAfterSoi(Join({dqt, Frame()}));
    int16_t status = -1;
    ReadQuantTables(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.QuantTableCount, 2);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(Decoder.QuantTable[0][k], k * 4 + 3);
        EXPECT_EQ(Decoder.QuantTable[1][k], 255);
    }
    ReadQuantTables(status);   // the SOF0 marker: stepped back over
    EXPECT_EQ(status, 3);
    ReadFrameHeader(status);
    EXPECT_EQ(status, 0);
}

TEST_F(ReaderTest, PrecisionNibbleOfDqtIsNotExamined) {
    // The high nibble 1 announces 16-bit values, yet the 64 bytes are read as 8-bit ones into
    // table 2, the low nibble. The segment passes because its length, 67, fits one 8-bit table.
    OpenAfterSoi(Dqt({{0x12, Filled(9)}}));
    int16_t status = -1;
    ReadQuantTables(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.QuantTable[2][63], 9);
}

TEST_F(ReaderTest, FrameHeaderFieldsAreStoredHeightFirst) {
    // Height and width differ, as do the two sampling nibbles of each component, so any swap of
    // fields shows.
    OpenAfterSoi(Sof(0xC0, 0x0102, 0x8003, {{7, 0x21, 3}, {8, 0x12, 1}}));
    int16_t status = -1;
    ReadFrameHeader(status);
    EXPECT_EQ(status, 0);
    const FrameRecord& frame = Decoder.FrameHeader;
    EXPECT_EQ(frame.Precision, 8);
    EXPECT_EQ(frame.Height, 0x0102);
    // Widths from 0x8000 up turn negative in 16 bits: 0x8003 is stored as -32765.
    EXPECT_EQ(frame.Width, static_cast<int16_t>(0x8003 - 0x10000));
    EXPECT_EQ(frame.ComponentCount, 2);
    EXPECT_EQ(Decoder.ComponentTable[0].Id, 7);
    EXPECT_EQ(Decoder.ComponentTable[0].HSampling, 2);
    EXPECT_EQ(Decoder.ComponentTable[0].VSampling, 1);
    EXPECT_EQ(Decoder.ComponentTable[0].QuantSelector, 3);
    EXPECT_EQ(Decoder.ComponentTable[1].Id, 8);
    EXPECT_EQ(Decoder.ComponentTable[1].HSampling, 1);
    EXPECT_EQ(Decoder.ComponentTable[1].VSampling, 2);
    // The frame has two components, so the third entry keeps its reset value.
    EXPECT_EQ(Decoder.ComponentTable[2].Id, 0);
}

TEST_F(ReaderTest, AnnexKLuminanceDcTableGivesItsSizesAndCodes) {
    OpenAfterSoi(DhtDc());
    int16_t status = -1;
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    // Sizes list one entry per code and close with a 0, which marks the end of the table; hence 13
    // sizes for 12 codes.
    const int16_t sizes[13] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 0};
    // Codes count up within a size and shift left by one for each further bit. The 3-bit codes
    // start at (0 + 1) * 2 = 2 and run to 6, so the 4-bit code is (6 + 1) * 2 = 14 and the 5-bit
    // one (14 + 1) * 2 = 30.
    const int32_t codes[12] = {0, 2, 3, 4, 5, 6, 14, 30, 62, 126, 254, 510};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(Decoder.HuffSize[0][0][k], sizes[k]) << k;
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(Decoder.HuffCode[0][0][k], codes[k]) << k;
        EXPECT_EQ(Decoder.HuffVal[0][0][k], k) << k;
    }
}

TEST_F(ReaderTest, AnnexKLuminanceAcTableEndsWithItsTerminatingZero) {
    // 0x11 is class 1 (AC) in the high nibble and table 1 in the low one, which are the first two
    // indices below.
    OpenAfterSoi(Dht(0x11, LuminanceAc()));
    int16_t status = -1;
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    // K.5: 0x01 -> 00, 0x02 -> 01, 0x03 -> 100, EOB -> 1010, ..., 0xFA -> 16 ones but one.
    EXPECT_EQ(Decoder.HuffCode[1][1][0], 0b00);
    EXPECT_EQ(Decoder.HuffCode[1][1][2], 0b100);
    EXPECT_EQ(Decoder.HuffVal[1][1][3], 0x00);
    EXPECT_EQ(Decoder.HuffCode[1][1][3], 0b1010);
    EXPECT_EQ(Decoder.HuffSize[1][1][161], 16);
    EXPECT_EQ(Decoder.HuffCode[1][1][161], 0xFFFE);
    // The table has 162 codes, at 0 to 161, so the terminating zero is entry 162.
    EXPECT_EQ(Decoder.HuffSize[1][1][162], 0);
}

TEST_F(ReaderTest, RedefinedHuffmanSlotKeepsEntriesBehindItsNewEnd) {
    // Much shorter than the 162-code table it replaces, so that old entries remain behind its end.
    HuffmanSpec small;
    small.Counts[0] = 2;   // two codes of one bit
    small.Symbols = {0x31, 0x32};
    OpenAfterSoi(Join({Dht(0x10, LuminanceAc()), Dht(0x10, small)}));
    int16_t status = -1;
    ReadHuffmanTable(status);
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.HuffVal[1][0][0], 0x31);
    EXPECT_EQ(Decoder.HuffSize[1][0][1], 1);
    EXPECT_EQ(Decoder.HuffCode[1][0][1], 1);
    // The new terminator. A search that stops here does not reach the older entries behind it, so
    // they do no harm as long as every user honours the zero.
    EXPECT_EQ(Decoder.HuffSize[1][0][2], 0);
    EXPECT_EQ(Decoder.HuffSize[1][0][3], 4);            // left by the first definition
    EXPECT_EQ(Decoder.HuffVal[1][0][3], 0x00);
    EXPECT_EQ(Decoder.HuffSize[1][0][162], 0);
}

TEST_F(ReaderTest, DhtReadsOneTableAndStopsAtTheNextTablesClassByte) {
    OpenAfterSoi(TwoTablesInOneDht());
    int16_t status = -1;
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    // The position is on the second table's class byte and not on a marker. The next reader
    // therefore fails, which is why the stage case with both tables in one DHT ends with 6.
    EXPECT_EQ(GetPosition(), 3 + static_cast<int32_t>(DhtDc().size()));
    EXPECT_EQ(Decoder.HuffSize[1][0][0], 0);   // the AC table was not read
}

TEST_F(ReaderTest, RestartIntervalIsTheWordSignExtended) {
    // The interval is kept in 32 bits but read as a signed 16-bit word: 0x8000 gives -32768 and
    // 0xFFFF gives -1, not 65535.
    const struct {
        uint16_t Word;
        int32_t Interval;
    } cases[] = {{0x0010, 16}, {0x7FFF, 32767}, {0x8000, -32768}, {0xFFFF, -1}};
    for (const auto& c : cases) {
        ResetDecoder();
        OpenAfterSoi(Dri(c.Word));
        ReadRestartInterval();
        EXPECT_EQ(Decoder.FrameHeader.RestartInterval, c.Interval);
        // From 3 on, two bytes each for the marker, the length and the interval.
        EXPECT_EQ(GetPosition(), 9);
        CloseFile();
    }
}

TEST_F(ReaderTest, ScanHeaderOfOneComponentEndsAtOffsetTen) {
    // The component's second byte holds the DC selector in its high nibble and the AC selector in
    // its low one: 0x1A is 1 and 10. The 0xAB stands for the first byte of scan data and must stay
    // unread.
    OpenAfterSoi(Join({Sos({{5, 0x1A}}), {0xAB}}));
    int16_t status = -1;
    ReadScanHeader(status);
    EXPECT_EQ(status, 0);
    // Marker 2, length 2, component count 1, one component of 2, and 3 closing bytes make 10.
    EXPECT_EQ(GetPosition(), 3 + 10);
    EXPECT_EQ(Decoder.ScanComponentTable[0].Id, 5);
    EXPECT_EQ(Decoder.ScanComponentTable[0].DcSelector, 1);
    EXPECT_EQ(Decoder.ScanComponentTable[0].AcSelector, 10);
}

// ---- input beyond the tables' limits ----

TEST_F(ReaderTest, DqtLengthThatIsNotWholeTablesIsRefusedWithoutReadingOn) {
    // A valid length is 2 plus a multiple of 65. The first table is read whatever the length says,
    // and a further one only if 65 bytes remain. For 131, 129 - 65 = 64 remain, so a second is not
    // begun. For 133, two tables leave 1 byte over. For 0xFFFF, 65533 bytes hold 1008 tables
    // (65520) and leave 13.
    const struct {
        uint16_t Lq;
        int Tables;        // tables read before the refusal
        size_t Behind;     // bytes of the segment behind the length field then read
    } cases[] = {
        {0, 1, 65}, {1, 1, 65}, {2, 1, 65}, {3, 1, 65}, {66, 1, 65}, {68, 1, 65}, {131, 1, 65},
        {133, 2, 130}, {0xFFFF, 1008, 65520},
    };
    for (const auto& c : cases) {
        ResetDecoder();
        // Long enough for all 65520 bytes of the last case, so the refusal comes from the length
        // and not from the end of the file.
        Bytes payload(65535, 0x01);   // Pq/Tq 0x01: table 1 each time
        OpenAfterSoi(Join({SegmentWithLength(0xDB, c.Lq, payload)}));
        int16_t status = -1;
        ReadQuantTables(status);
        EXPECT_EQ(status, 3) << "Lq " << c.Lq;
        EXPECT_EQ(Decoder.QuantTableCount, c.Tables) << "Lq " << c.Lq;
        EXPECT_EQ(GetPosition(), 3 + 4 + static_cast<int32_t>(c.Behind)) << "Lq " << c.Lq;
        CloseFile();
    }
}

TEST_F(ReaderTest, DqtOfSixteenBitTableIsRefused) {
    // The length is 2 + 1 + 128 = 131, which leaves 64 bytes after one 8-bit table. The refusal
    // comes from that remainder, not from the precision nibble.
    Bytes table = {0x10};   // Pq = 1, Tq = 0: 64 values of two bytes
    for (int k = 0; k < 64; ++k) table.insert(table.end(), {0x00, 0x07});
    EXPECT_EQ(RunSplash(Join({Soi(), Jfif(), Segment(0xDB, table), Frame(), Tables(), Tail()})), 3);
}

TEST_F(ReaderTest, DqtLengthOf0x8000AndAboveCountsAsUnsigned) {
    // 505 tables: Lq = 32827, a word that reads as negative in 16 bits.
    Bytes payload;
    // The tables go round the four slots, each with a value of its own, so a later definition
    // replaces an earlier one.
    for (int i = 0; i < 505; ++i) {
        payload.push_back(static_cast<uint8_t>(i % 4));
        payload.insert(payload.end(), 64, static_cast<uint8_t>(i % 256));
    }
    ASSERT_GE(2 + payload.size(), 0x8000u);
    OpenAfterSoi(Segment(0xDB, payload));
    int16_t status = -1;
    ReadQuantTables(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.QuantTableCount, 505);
    // Table 504 is the last for slot 0, as 504 % 4 = 0, and carries 504 - 256 = 248. Table 503 is
    // the last for slot 3, with 247.
    EXPECT_EQ(Decoder.QuantTable[0][0], 504 % 256);
    EXPECT_EQ(Decoder.QuantTable[3][0], 503 % 256);
}

TEST_F(ReaderTest, DqtTableNumberBeyondThreeIsRefusedAndWritesNothing) {
    // 4 is the first number beyond the four slots and 15 the largest that the nibble can hold.
    for (uint8_t Tq : {4, 5, 15}) {
        ResetDecoder();
        OpenAfterSoi(Dqt({{Tq, Filled(77)}}));
        int16_t status = -1;
        ReadQuantTables(status);
        EXPECT_EQ(status, 3) << int{Tq};
        // Marker, length and the table number byte are consumed; the refusal comes before any of
        // the 64 values is read.
        EXPECT_EQ(GetPosition(), 3 + 5) << int{Tq};   // behind the Pq/Tq byte
        EXPECT_EQ(Decoder.QuantTableCount, 0);
        for (const auto& table : Decoder.QuantTable)
            for (int16_t value : table) ASSERT_EQ(value, 0);
        CloseFile();
    }
}

TEST_F(ReaderTest, HuffmanSlotBeyondTheLimitsIsRefusedAndWritesNothing) {
    // Class and table number must each be 0 or 1. The list breaks the number alone (0x02, 0x12,
    // 0x0F) and the class alone (0x20, 0xF1).
    for (uint8_t TcTh : {0x02, 0x12, 0x20, 0x0F, 0xF1}) {
        ResetDecoder();
        OpenAfterSoi(Dht(TcTh, LuminanceDc()));
        int16_t status = -1;
        ReadHuffmanTable(status);
        EXPECT_EQ(status, 5) << int{TcTh};
        EXPECT_EQ(GetPosition(), 3 + 5) << int{TcTh};   // behind the Tc/Th byte
        // A value-initialised state to compare with. Whole arrays are compared, so a write into a
        // neighbouring slot would show as well.
        const DecoderState empty{};
        EXPECT_EQ(std::memcmp(Decoder.HuffVal, empty.HuffVal, sizeof empty.HuffVal), 0);
        EXPECT_EQ(std::memcmp(Decoder.HuffSize, empty.HuffSize, sizeof empty.HuffSize), 0);
        EXPECT_EQ(std::memcmp(Decoder.HuffCode, empty.HuffCode, sizeof empty.HuffCode), 0);
        CloseFile();
    }
}

TEST_F(ReaderTest, HuffmanTableOfMoreThan191CodesIsRefusedAndTheSlotKept) {
    HuffmanSpec big;
    // Counts[i] is the number of codes of i + 1 bits. 192 codes fit into 8 bits, so only their
    // number can be the ground for refusal.
    big.Counts[7] = 192;   // 192 codes of 8 bits
    for (int i = 0; i < 192; ++i) big.Symbols.push_back(static_cast<uint8_t>(i));
    OpenAfterSoi(Join({DhtDc(), Dht(0x00, big)}));
    int16_t status = -1;
    ReadHuffmanTable(status);
    // Taken after the first table, because the expected position is measured from the second
    // segment.
    const int32_t start = GetPosition();
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 5);
    // Marker and length 4, class byte 1, counts 16. The sum of the counts is known before any
    // symbol is read, so the slot can be refused while its old table is still whole.
    EXPECT_EQ(GetPosition(), start + 4 + 1 + 16);   // behind the counts
    EXPECT_EQ(Decoder.HuffSize[0][0][0], 2);        // still the first table
    EXPECT_EQ(Decoder.HuffSize[0][0][12], 0);
    EXPECT_EQ(Decoder.HuffVal[0][0][11], 11);
}

TEST_F(ReaderTest, HuffmanTableOf191CodesFillsTheSlot) {
    HuffmanSpec full;
    full.Counts[7] = 191;
    // Symbols run down from 190 to 0, so that they differ from their index and their code: entry
    // 190 has code 190 but symbol 0.
    for (int i = 0; i < 191; ++i) full.Symbols.push_back(static_cast<uint8_t>(190 - i));
    OpenAfterSoi(Join({Dht(0x11, full), Eoi()}));
    int16_t status = -1;
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.HuffSize[1][1][190], 8);
    EXPECT_EQ(Decoder.HuffCode[1][1][190], 190);
    EXPECT_EQ(Decoder.HuffVal[1][1][190], 0);
    // The terminator needs an entry of its own, so 191 codes take 192 entries.
    EXPECT_EQ(Decoder.HuffSize[1][1][191], 0);
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 5);   // EOI behind it, read from the right place
}

TEST_F(ReaderTest, HuffmanTableWithoutCodesIsEmptyAndLeavesOlderEntries) {
    // All sixteen counts are zero and no symbols follow. The AC table behind it shows that the
    // reader stops at the right byte.
    OpenAfterSoi(Join({DhtDc(), Dht(0x00, HuffmanSpec{}), DhtAc()}));
    int16_t status = -1;
    ReadHuffmanTable(status);
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    // The terminator lands on entry 0, which makes the table empty although entries 1 and up still
    // hold the old codes.
    EXPECT_EQ(Decoder.HuffSize[0][0][0], 0);
    EXPECT_EQ(Decoder.HuffSize[0][0][1], 3);   // the first table's, behind the new end
    EXPECT_EQ(Decoder.HuffCode[0][0][1], 2);
    ReadHuffmanTable(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Decoder.HuffSize[1][0][0], 2);
}

TEST_F(ReaderTest, ComponentsBeyondTheThirdAreReadPastAndNotKept) {
    // 4 is the first count beyond the three kept, and 255 the largest that the one-byte field can
    // hold.
    for (int Nf : {4, 255}) {
        ResetDecoder();
        std::vector<FrameComponent> components;
        for (int c = 1; c <= Nf; ++c) components.push_back({static_cast<uint8_t>(c), 0x11, 0});
        OpenAfterSoi(Join({Sof(0xC0, 8, 8, components), DhtDc()}));
        int16_t status = -1;
        ReadFrameHeader(status);
        EXPECT_EQ(status, 0);
        // The count is kept as read, not cut down to 3; the later component check can thus refuse
        // the picture with status 7.
        EXPECT_EQ(Decoder.FrameHeader.ComponentCount, Nf);
        EXPECT_EQ(Decoder.ComponentTable[2].Id, 3);
        // A DHT reader that succeeds here proves that every component's bytes were consumed,
        // including those not kept.
        ReadHuffmanTable(status);
        EXPECT_EQ(status, 0) << "Nf " << Nf;
        CloseFile();
    }
}

TEST_F(ReaderTest, ScanComponentsBeyondTheThirdAreReadPastAndNotKept) {
    for (int Ns : {4, 255}) {
        ResetDecoder();
        std::vector<std::array<uint8_t, 2>> components;
        for (int j = 1; j <= Ns; ++j) components.push_back({static_cast<uint8_t>(j), 0x00});
        OpenAfterSoi(Sos(components));
        int16_t status = -1;
        ReadScanHeader(status);
        EXPECT_EQ(status, 0);
        // 8 is the marker, length, count and closing bytes; each component adds 2. Four components
        // end at 19, and 255 at 521.
        EXPECT_EQ(GetPosition(), 3 + 8 + 2 * Ns);
        EXPECT_EQ(Decoder.ScanComponentTable[2].Id, 3);
        CloseFile();
    }
}

TEST_F(ReaderTest, App0LengthBelowSevenEndsTheSegmentWhereTheLengthSays) {
    // Below 7 there is no room for the length field (2) and a five-byte identifier.
    for (uint16_t Lp = 0; Lp < 7; ++Lp) {
        OpenAfterSoi(SegmentWithLength(0xE0, Lp, {'A', 'B', 'C', 'D', 'E', 'F', 'G'}));
        int16_t status = -1;
        const int16_t lookAhead = 0;
        ReadAppHeader(lookAhead, status);
        EXPECT_EQ(status, 2);
        // The length counts its own two bytes, so Lp 5 leaves three of the identifier and ends at
        // 3 + 4 + 3 = 10. Lengths 0 and 1 count as 2, which keeps the reader from stepping
        // backwards.
        EXPECT_EQ(GetPosition(), 3 + 4 + (Lp < 2 ? 0 : Lp - 2)) << "Lp " << Lp;
        CloseFile();
    }
}

TEST_F(ReaderTest, EmptyApp0AfterJfifIsSkippedByTheLookAhead) {
    // Length 2 covers just the length field: a segment without identifier or data.
    const Bytes empty = SegmentWithLength(0xE0, 2, {});
    EXPECT_EQ(RunSplash(Join({Soi(), Jfif(), empty, DqtTable0(), Frame(), Tables(), Tail()})), 0);
}

TEST_F(ReaderTest, App0LengthOf0x8000AndAboveIsSkippedAsUnsigned) {
    for (uint16_t Lp : {0x8000, 0xFFFF}) {
        ResetDecoder();
        // 7 is the length field and the identifier, which Lp counts as well.
        Bytes data(Lp - 7u, 0x00);
        // Taken as signed, Lp would be negative and leave nothing to skip. The reader would then
        // stop at this marker and take the filler for a table.
        data[0] = 0xFF;   // a DQT marker where a signed length would land
        data[1] = 0xDB;
        const Bytes other = Join({SegmentWithLength(0xE0, Lp, Join({{'J', 'F', 'X', 'X', 0}, data}))});
        ASSERT_EQ(other.size(), 2u + Lp);
        EXPECT_EQ(RunSplash(Join({Soi(), Jfif(), other, DqtTable0(), Frame(), Tables(), Tail()})), 0) << Lp;
        CloseFile();
    }
}

// ---- whatever the input ----

// A fatal error of the services (a position below 1, for one) would wait
// for a key and the empty script would end the run with an exception.
TEST_F(ReaderTest, EveryTruncationOfAPictureEndsWithAStatus) {
    // One segment of each sort the readers know, with a thumbnail and a skipped extension, so that
    // a cut can fall inside each of them. 16 by 16 samples need the four blocks of the scan.
    const Bytes file = Join({Soi(), JfifApp0(1, 1), Extension(), DqtTable0(), Dqt({{1, Filled(3)}}),
                             Sof(0xC0, 16, 16), Tables(), Dri(2), Sos(),
                             ScanWriter().Block(DcOnly(5)).Block(DcOnly(-3)).Block(DcOnly(2)).Block(DcOnly(1)).Finish(),
                             Eoi()});
    // The upper end is included: the whole file is the one length that must give 0.
    for (size_t length = 0; length <= file.size(); ++length) {
        ResetDecoder();
        int16_t status = -1;
        ASSERT_NO_THROW(status = RunSplash(Cut(file, length))) << "length " << length;
        if (length == file.size())
            EXPECT_EQ(status, 0);
        else
            EXPECT_TRUE(status >= 1 && status <= 8) << "length " << length << ": status " << status;
        CloseFile();
    }
}

// One byte of the tables, the scan header, the data or the EOI marker
// changed: each change gives the status of the stage it breaks, or none.
struct Corruption {
    const char* Name;
    // Counted from 0, unlike the readers' positions.
    size_t Offset;        // in the bytes after the frame header
    uint8_t Value;
    int16_t Status;
};

TEST_F(ReaderTest, OneCorruptByteGivesTheStatusOfTheStageItBreaks) {
    const Bytes head = Join({Soi(), Jfif(), DqtTable0(), Sof(0xC0, 16, 16)});
    const Bytes dc = DhtDc(), ac = DhtAc(), dri = Dri(1), sos = Sos();
    const Bytes data = ScanWriter().Block(DcOnly(5)).Block(DcOnly(-3)).Block(DcOnly(2)).Block(DcOnly(1)).Finish();
    const Bytes rest = Join({dc, ac, dri, sos, data, Eoi()});
    // Each offset is the previous one plus the size of the segment before it, so the cases follow
    // along if a builder's output changes its size.
    const size_t acAt = dc.size(), driAt = acAt + ac.size(), sosAt = driAt + dri.size();
    const size_t dataAt = sosAt + sos.size(), eoiAt = dataAt + data.size();
    // Offset + 1 is a marker's second byte, and sosAt + 6 the selector byte behind marker, length,
    // count and id. Only the first DHT is required, so breaking it gives 5; a broken second one
    // just ends the run of tables, and the SOS stage then reports 6. For L1, 0xC0 is 192, past the
    // limit of 191 by itself.
    const Corruption cases[] = {
        {"first DHT marker is DAC", 1, 0xCC, 5},
        {"DC table's Th is 2 (T.81 B.2.4.2 allows 0..1 in baseline)", 4, 0x02, 5},
        {"DC table's L1 makes more than 191 codes", 5, 0xC0, 5},
        {"second DHT marker is DAC", acAt + 1, 0xCC, 6},
        {"DRI marker is DNL", driAt + 1, 0xDC, 6},
        {"SOS marker is EOI", sosAt + 1, 0xD9, 6},
        {"scan selects Huffman tables 1, which are not used", sosAt + 6, 0x11, 0},
        {"EOI marker is SOI", eoiAt + 1, 0xD8, 8},
        {"EOI's 0xFF is a data byte", eoiAt, 0x00, 8},
    };
    for (const Corruption& c : cases) {
        Bytes changed = rest;
        ASSERT_LT(c.Offset, changed.size()) << c.Name;
        // A replacement equal to the original byte would test nothing, so such a case fails at
        // once.
        ASSERT_NE(changed[c.Offset], c.Value) << c.Name;
        changed[c.Offset] = c.Value;
        ResetDecoder();
        int16_t status = -1;
        ASSERT_NO_THROW(status = RunSplash(Join({head, changed}))) << c.Name;
        EXPECT_EQ(status, c.Status) << c.Name;
        CloseFile();
    }
    ResetDecoder();
    // The control: without a change the same bytes give 0, so each status above is due to its one
    // byte.
    EXPECT_EQ(RunSplash(Join({head, rest})), 0) << "unchanged";
}

// Random changes anywhere in the tables and the data: whatever the
// status, the display phase (its two beeps) came exactly when the status
// says the picture was shown (0 or 8), and the screen is text again. The
// pictures also go to the native and WebAssembly agreement test.
TEST_F(ReaderTest, RandomCorruptionsEndWithAStatusThatTheScreenAgreesWith) {
    const Bytes head = Join({Soi(), Jfif(), DqtTable0(), Sof(0xC0, 16, 16)});
    const Bytes rest = Join({Tables(), Dri(1), Sos(),
                             ScanWriter().Block(DcOnly(5)).Block(DcOnly(-3)).Block(DcOnly(2)).Block(DcOnly(1)).Finish(),
                             Eoi()});
    // The seed is fixed and the standard defines the generator's output, so a failing run number
    // can be reproduced.
    std::mt19937 random(20261223);
    int shown = 0;
    for (int run = 0; run < 1500; ++run) {
        Bytes changed = rest;
        // One to four changes. They may fall on the same byte or write the value already there, so
        // a run can leave the picture intact.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            changed[random() % changed.size()] = static_cast<uint8_t>(random() % 256);
        ResetDecoder();
        // The beeps are compared as an absolute count, so each run has to start from a fresh host.
        ResetTestHost();
        int16_t status = -1;
        ASSERT_NO_THROW(status = RunSplash(Join({head, changed}))) << "run " << run;
        ASSERT_TRUE(status >= 0 && status <= 8) << "run " << run << ": status " << status;
        const bool displayed = status == 0 || status == 8;
        EXPECT_EQ(ScriptedBeeps(), displayed ? 2 : 0) << "run " << run << ": status " << status;
        EXPECT_EQ(Display.Mode, 0) << "run " << run;
        // Adds 1 for each picture that was shown.
        shown += displayed;
        CloseFile();
    }
    // Both kinds of end were met: the sweep reaches the readers and the scan.
    EXPECT_GT(shown, 0);
    // Fails if every run was shown, which would mean that no change had reached a header reader's
    // refusal.
    EXPECT_LT(shown, 1500);
}

}  // namespace
