// The entropy decoder: the bit reader, the code search, RECEIVE/EXTEND and
// the coefficients of one block.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/entropy.h"
#include "decoder/entropy_steps.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"
#include "tests/support/slow_entropy.h"

namespace {

using EntropyTest = DecoderTest;

std::string ReadBits(int count) {
    std::string bits;
    for (int i = 0; i < count; ++i) bits += ReadBit() != 0 ? '1' : '0';
    return bits;
}

// Bits given as a string of 0 and 1, stuffed, filled up with 1-bits.
Bytes BitBytes(const std::string& bits) {
    ScanWriter writer;
    for (char bit : bits) writer.PutBits(bit == '1' ? 1u : 0u, 1);
    return writer.Finish();
}

// Defines the Huffman tables from DHT segments, then leaves the position
// at the data that follows them. Two zero bytes behind the data let the
// DHT reader's last marker check read two bytes of the file and step back
// over exactly those.
void OpenScan(const Bytes& tables, const Bytes& data) {
    OpenBytes(Join({Soi(), tables, data, {0x00, 0x00}}));
    int16_t status = -1;
    ReadStartOfImage(status);
    do ReadHuffmanTable(status);
    while (status == 0);
}

Bytes AnnexKTables() { return Join({Dht(0x00, LuminanceDc()), Dht(0x10, LuminanceAc())}); }

// An AC table of few codes that the Annex K one lacks: a size-0 symbol of
// run 2 and a long run of size 1.
//   00 -> 0x01, 01 -> 0x20, 10 -> ZRL, 110 -> EOB, 111 -> 0xE1 (run 14, size 1)
HuffmanSpec SmallAc() {
    HuffmanSpec table;
    table.Counts[1] = 3;
    table.Counts[2] = 2;
    table.Symbols = {0x01, 0x20, 0xF0, 0x00, 0xE1};
    return table;
}

// ---- ReadBit ----

TEST_F(EntropyTest, ReadBitHandlesStuffingAndMarkersAndNeverFetchesAhead) {
    const struct {
        const char* Name;
        Bytes Data;
        int Bits;
        const char* Expected;
        int32_t Position;   // of the next byte after those bits
    } cases[] = {
        {"most significant first", {0xA5, 0x3C}, 16, "1010010100111100", 3},
        {"no fetch before a bit is needed", {0xA5, 0x3C}, 8, "10100101", 2},
        {"stuffed zero byte", {0xFF, 0x00, 0x81}, 16, "1111111110000001", 4},
        {"stuffed byte fetched whole", {0xFF, 0x00, 0x81}, 1, "1", 3},
        {"restart marker dropped", {0xFF, 0xD0, 0x5A}, 8, "01011010", 4},
        {"byte behind a marker not examined", {0xFF, 0xD0, 0xFF, 0x00}, 16, "1111111100000000", 5},
        {"any marker dropped", {0xFF, 0xD9, 0x0F}, 8, "00001111", 4},
        {"zero bits past the end", {0x80}, 12, "100000000000", 2},
    };
    for (const auto& c : cases) {
        ResetDecoder();
        OpenBytes(c.Data);
        EXPECT_EQ(ReadBits(c.Bits), c.Expected) << c.Name;
        EndScan();
        EXPECT_EQ(GetPosition(), c.Position) << c.Name;
        CloseFile();
    }
}

// ---- ReceiveExtend ----

TEST_F(EntropyTest, ReceiveExtendGivesTheSignedValueAndReadsExactlySBits) {
    const std::string zeros40(40, '0'), ones40(40, '1');
    const struct {
        int16_t s;
        std::string Bits;
        int32_t Value;
    } cases[] = {
        {0, "", 0},
        {1, "0", -1},
        {1, "1", 1},
        {3, "011", -4},
        {3, "100", 4},
        {4, "0000", -15},
        {4, "1111", 15},
        {11, "00000000000", -2047},
        {11, "11111111111", 2047},
        {15, "100000000000000", 16384},
        // Sizes only a corrupt DC table gives: the low 32 bits of the value.
        {24, "1" + std::string(23, '0'), 1 << 23},
        {31, std::string(31, '0'), -2147483647},
        {31, std::string(31, '1'), 2147483647},
        {32, std::string(32, '0'), 1},                     // -(2^32 - 1)
        {32, "1" + std::string(31, '0'), INT32_MIN},       // 2^31
        {32, std::string(32, '1'), -1},                    // 2^32 - 1
        {40, zeros40, 1},                                  // -(2^40 - 1)
        {40, ones40, -1},                                  // 2^40 - 1
        {40, "0" + std::string(39, '1'), 0},               // 2^39 - 1 - (2^40 - 1) = -2^39
        {255, std::string(255, '0'), 1},
    };
    for (const auto& c : cases) {
        ResetDecoder();
        OpenBytes(BitBytes(c.Bits + "0110"));
        EXPECT_EQ(ReceiveExtend(c.s), c.Value) << "s " << c.s << " bits " << c.Bits;
        EXPECT_EQ(ReadBits(4), "0110") << "s " << c.s;   // the bits behind were not taken
        CloseFile();
    }
}

// ---- DecodeSymbol ----

TEST_F(EntropyTest, EveryAnnexKCodeDecodesToItsSymbol) {
    ScanWriter writer;
    for (uint8_t symbol = 0; symbol < 12; ++symbol) writer.DcSymbol(symbol);
    for (uint8_t symbol : LuminanceAc().Symbols) writer.AcSymbol(symbol);
    OpenScan(AnnexKTables(), writer.Finish());
    for (int16_t symbol = 0; symbol < 12; ++symbol) EXPECT_EQ(DecodeSymbol(0), symbol);
    for (uint8_t symbol : LuminanceAc().Symbols) EXPECT_EQ(DecodeSymbol(1), symbol);
}

TEST_F(EntropyTest, EntriesBehindARedefinedTablesEndStillMatch) {
    HuffmanSpec one;
    one.Counts[0] = 1;   // the single code 0
    one.Symbols = {0x31};
    // "100" is no code of the new table; Annex K left 0x03 = 100 at entry 2.
    OpenScan(Join({Dht(0x10, LuminanceAc()), Dht(0x10, one)}), BitBytes("0" "100"));
    EXPECT_EQ(DecodeSymbol(1), 0x31);
    EXPECT_EQ(DecodeSymbol(1), 0x03);
}

TEST_F(EntropyTest, OfTwoEntriesWithOneCodeTheFirstWins) {
    // A slot defined again with fewer codes: a stale entry behind the new
    // table's end has the same length and code as a new entry before it.
    HuffmanSpec oldShort, newShort, oldLong, newLong;
    oldShort.Counts[2] = 5;   // 000 .. 100 at entries 0..4
    oldShort.Symbols = {0x11, 0x12, 0x13, 0x14, 0x15};
    newShort.Counts[0] = 1;   // 0, then 100 at entry 1; entry 4 still holds 100
    newShort.Counts[2] = 1;
    newShort.Symbols = {0x21, 0x22};
    oldLong.Counts[10] = 5;   // 11 bits: 0 .. 4 at entries 0..4
    oldLong.Symbols = {0x31, 0x32, 0x33, 0x34, 0x35};
    newLong.Counts[9] = 2;    // 10 bits: 0, 1; then 11 bits: 4 at entry 2
    newLong.Counts[10] = 1;
    newLong.Symbols = {0x41, 0x42, 0x43};
    for (int16_t Class : {0, 1}) {
        const auto slot = static_cast<uint8_t>(Class * 16);
        ResetDecoder();
        OpenScan(Join({Dht(slot, oldShort), Dht(slot, newShort)}), BitBytes("100"));
        EXPECT_EQ(DecodeSymbol(Class), 0x22) << "class " << Class;
        CloseFile();
        ResetDecoder();
        OpenScan(Join({Dht(slot, oldLong), Dht(slot, newLong)}), BitBytes("00000000100"));
        EXPECT_EQ(DecodeSymbol(Class), 0x43) << "class " << Class;
        CloseFile();
    }
}

TEST_F(EntropyTest, DcSearchStopsAtEntryElevenButAcSearchDoesNot) {
    HuffmanSpec thirteen;
    thirteen.Counts[3] = 13;   // 0000 .. 1100
    for (uint8_t i = 0; i < 13; ++i) thirteen.Symbols.push_back(i);
    const std::string data = "1011" "1100" + std::string(12, '1') + "0101";
    OpenScan(Join({Dht(0x00, thirteen), Dht(0x10, thirteen)}), BitBytes(data + "1011" "1100"));
    EXPECT_EQ(DecodeSymbol(0), 11);
    // 1100 is entry 12: not found; no code of up to 16 bits matches then.
    EXPECT_EQ(DecodeSymbol(0), NoSymbol);
    EXPECT_EQ(ReadBits(4), "0101");
    EXPECT_EQ(DecodeSymbol(1), 11);
    EXPECT_EQ(DecodeSymbol(1), 12);
}

TEST_F(EntropyTest, SearchGivesUpAfterSixteenBitsWithoutAMatch) {
    HuffmanSpec one;
    one.Counts[0] = 1;
    one.Symbols = {0x00};
    for (int16_t Class : {0, 1}) {
        ResetDecoder();
        OpenScan(Dht(static_cast<uint8_t>(Class * 16), one), BitBytes(std::string(16, '1') + "0"));
        EXPECT_EQ(DecodeSymbol(Class), NoSymbol);
        EXPECT_EQ(DecodeSymbol(Class), 0x00);   // the 17th bit starts the next search
        CloseFile();
    }
}

TEST_F(EntropyTest, UndefinedTableMatchesNothing) {
    OpenScan({}, BitBytes(std::string(16, '0') + "1"));
    EXPECT_EQ(DecodeSymbol(1), NoSymbol);
    EXPECT_EQ(ReadBits(1), "1");
}

// ---- DecodeCoefficients ----

// One block, from entries that hold something else on entry: the entries
// reported written must be the only ones changed, and the AC entries
// reported must be exactly those not 0 (a coefficient is never 0).
ZigZagBlock Decode() {
    constexpr int32_t Untouched = 0x55AA55AA;
    int32_t coefficients[64];
    std::fill(std::begin(coefficients), std::end(coefficients), Untouched);
    const uint64_t written = DecodeCoefficients(coefficients);
    ZigZagBlock block{};
    for (int k = 0; k < 64; ++k) {
        const bool isWritten = ((written >> k) & 1u) != 0;
        if (isWritten) {
            block[static_cast<size_t>(k)] = coefficients[k];
        } else {
            EXPECT_EQ(coefficients[k], Untouched) << "entry " << k << " changed, not reported";
        }
        if (k > 0) {
            EXPECT_EQ(isWritten, block[static_cast<size_t>(k)] != 0) << "entry " << k;
        }
    }
    return block;
}

TEST_F(EntropyTest, EncodedBlocksDecodeToTheirCoefficients) {
    // Sparse and dense blocks, runs of 16 and more (ZRL), values at 63
    // (no EOB behind them), over the baseline range of sizes.
    std::mt19937 random(7);
    std::vector<ZigZagBlock> blocks;
    for (int n = 0; n < 300; ++n) {
        ZigZagBlock block{};
        const int density = n % 4 == 0 ? 64 : static_cast<int>(random() % 8);
        block[0] = static_cast<int32_t>(random() % 4095) - 2047;
        for (int k = 1; k < 64; ++k)
            if (static_cast<int>(random() % 64) < density)
                block[static_cast<size_t>(k)] = static_cast<int32_t>(random() % 2047) - 1023;
        if (n % 5 == 0) block[63] = -1;
        if (n % 7 == 0) block[40] = -1023;   // size 10, the largest of Annex K
        blocks.push_back(block);
    }
    blocks.push_back(DcOnly(0));
    ScanWriter writer;
    for (const ZigZagBlock& block : blocks) writer.Block(block);
    OpenScan(AnnexKTables(), writer.Finish());
    for (size_t n = 0; n < blocks.size(); ++n) ASSERT_EQ(Decode(), blocks[n]) << "block " << n;
}

TEST_F(EntropyTest, DcSymbolZeroReadsNoBitsForTheValue) {
    OpenScan(AnnexKTables(), ScanWriter().DcSymbol(0).AcSymbol(0x00).PutBits(0b0110, 4).Finish());
    EXPECT_EQ(Decode(), ZigZagBlock{});
    EXPECT_EQ(ReadBits(4), "0110");
}

TEST_F(EntropyTest, SizeZeroSymbolOtherThanZrlEndsTheBlock) {
    ScanWriter writer(LuminanceDc(), SmallAc());
    writer.DcSymbol(2).Amplitude(-3, 2).AcSymbol(0x01).Amplitude(1, 1).AcSymbol(0x20);
    writer.DcSymbol(1).Amplitude(1, 1).AcSymbol(0x00);
    OpenScan(Join({Dht(0x00, LuminanceDc()), Dht(0x10, SmallAc())}), writer.Finish());
    ZigZagBlock first{};
    first[0] = -3;
    first[1] = 1;
    EXPECT_EQ(Decode(), first);
    EXPECT_EQ(Decode(), DcOnly(1));
}

TEST_F(EntropyTest, ZrlReachingPosition64EndsTheBlockWithoutEob) {
    ScanWriter writer(LuminanceDc(), SmallAc());
    writer.DcSymbol(0);
    for (int k = 1; k < 48; ++k) writer.AcSymbol(0x01).Amplitude(k % 2 == 0 ? 1 : -1, 1);
    writer.AcSymbol(0xF0);   // at k = 48: k becomes 64
    writer.DcSymbol(1).Amplitude(-1, 1).AcSymbol(0x00);
    OpenScan(Join({Dht(0x00, LuminanceDc()), Dht(0x10, SmallAc())}), writer.Finish());
    ZigZagBlock first{};
    for (int k = 1; k < 48; ++k) first[static_cast<size_t>(k)] = k % 2 == 0 ? 1 : -1;
    EXPECT_EQ(Decode(), first);
    EXPECT_EQ(Decode(), DcOnly(-1));
}

TEST_F(EntropyTest, RunPastPosition63StoresNothingAndEndsTheBlock) {
    ScanWriter writer(LuminanceDc(), SmallAc());
    writer.DcSymbol(0).AcSymbol(0xF0).AcSymbol(0xF0).AcSymbol(0xF0);   // k = 49
    writer.AcSymbol(0x01).Amplitude(1, 1);                               // at 49, k = 50
    writer.AcSymbol(0xE1).Amplitude(-1, 1);                              // 50 + 14 = 64: outside
    writer.DcSymbol(1).Amplitude(1, 1).AcSymbol(0x00);
    // At k = 49 the same run lands on 63, the last position.
    writer.DcSymbol(0).AcSymbol(0xF0).AcSymbol(0xF0).AcSymbol(0xF0).AcSymbol(0xE1).Amplitude(-1, 1);
    writer.DcSymbol(1).Amplitude(1, 1).AcSymbol(0x00);
    OpenScan(Join({Dht(0x00, LuminanceDc()), Dht(0x10, SmallAc())}), writer.Finish());
    ZigZagBlock first{};
    first[49] = 1;
    EXPECT_EQ(Decode(), first);
    EXPECT_EQ(Decode(), DcOnly(1));   // the value's bit was read with its symbol
    ZigZagBlock last{};
    last[63] = -1;
    EXPECT_EQ(Decode(), last);
    EXPECT_EQ(Decode(), DcOnly(1));
}

TEST_F(EntropyTest, CodeMatchingNothingEndsTheBlockWithWhatWasStored) {
    HuffmanSpec two;   // 0 -> 0x01, 10 -> EOB; 11... matches nothing
    two.Counts[0] = 1;
    two.Counts[1] = 1;
    two.Symbols = {0x01, 0x00};
    ScanWriter writer(LuminanceDc(), two);
    writer.DcSymbol(1).Amplitude(1, 1).AcSymbol(0x01).Amplitude(-1, 1).PutBits(0xFFFF, 16);
    writer.DcSymbol(1).Amplitude(-1, 1).AcSymbol(0x00);
    OpenScan(Join({Dht(0x00, LuminanceDc()), Dht(0x10, two)}), writer.Finish());
    ZigZagBlock first{};
    first[0] = 1;
    first[1] = -1;
    EXPECT_EQ(Decode(), first);
    EXPECT_EQ(Decode(), DcOnly(-1));
}

TEST_F(EntropyTest, LargeDcSizeReadsAllItsBitsAndKeepsTheLow32) {
    HuffmanSpec dc;   // 0 -> size 40, 10 -> size 0
    dc.Counts[0] = 1;
    dc.Counts[1] = 1;
    dc.Symbols = {40, 0};
    ScanWriter writer(dc, LuminanceAc());
    writer.DcSymbol(40).PutBits(0xFF, 8).PutBits(0x00000005, 32).AcSymbol(0x00);   // V = 2^39 + ... + 5
    writer.DcSymbol(0).AcSymbol(0x00);
    OpenScan(Join({Dht(0x00, dc), Dht(0x10, LuminanceAc())}), writer.Finish());
    EXPECT_EQ(Decode(), DcOnly(5));
    EXPECT_EQ(Decode(), DcOnly(0));
}

// ---- against the slow form ----

// A table of `count` codes with lengths drawn from [shortest, 16] (count
// lists that overfill a length included), random symbols.
HuffmanSpec RandomTable(std::mt19937& random, int count, int shortest) {
    HuffmanSpec table;
    for (int i = 0; i < count; ++i) ++table.Counts[static_cast<size_t>(shortest - 1 + static_cast<int>(random() % static_cast<unsigned>(17 - shortest)))];
    for (int i = 0; i < count; ++i) table.Symbols.push_back(static_cast<uint8_t>(random()));
    return table;
}

// Data bytes with stuffing, markers, 0xFF pairs and runs of zeros.
Bytes RandomData(std::mt19937& random, size_t length) {
    Bytes data;
    while (data.size() < length) {
        switch (random() % 16) {
            case 0: data.insert(data.end(), {0xFF, 0x00}); break;
            case 1: data.insert(data.end(), {0xFF, static_cast<uint8_t>(0xD0 + random() % 8)}); break;
            case 2: data.insert(data.end(), {0xFF, 0xFF}); break;
            case 3: data.insert(data.end(), random() % 24, 0x00); break;
            default: data.push_back(static_cast<uint8_t>(random()));
        }
    }
    return data;
}

// Past the end of the file every bit is 0, and blocks of zero bits may
// still leave whole bytes of the file in the window: after any number of
// blocks, and again after the scan was ended and read on, the blocks and
// the position are the slow form's. One table set takes two bits a block
// (DC size 0, EOB), the other 189 (63 coefficients of -1) with refills
// inside the block.
TEST_F(EntropyTest, BlocksOfZeroBitsPastTheEndKeepTheSlowFormsPosition) {
    HuffmanSpec zeroIsShort;   // '0': size 0 for the DC, EOB for the AC
    zeroIsShort.Counts[0] = 1;
    zeroIsShort.Symbols = {0x00};
    struct Case {
        HuffmanSpec Ac;
        Bytes Data;
    };
    const Bytes zeros(12, 0x00);
    const Case cases[] = {{zeroIsShort, Join({{0xA5, 0x80}, zeros})}, {SmallAc(), Join({{0xFF, 0x00, 0x12}, zeros})}};
    for (const Case& c : cases) {
        const Bytes tables = Join({Dht(0x00, zeroIsShort), Dht(0x10, c.Ac)});
        for (int blocks = 1; blocks <= 60; ++blocks) {
            ResetDecoder();
            OpenScan(tables, c.Data);
            const Bytes file = Join({Soi(), tables, c.Data, {0x00, 0x00}});
            SlowReader slow(file, static_cast<size_t>(GetPosition() - 1));
            for (int again = 0; again < 2; ++again) {
                for (int b = 0; b < blocks; ++b) ASSERT_EQ(Decode(), slow.Block()) << blocks << " blocks, block " << b;
                EndScan();
                ASSERT_EQ(GetPosition(), slow.Position()) << blocks << " blocks, " << again << " times ended";
            }
            CloseFile();
        }
    }
}

TEST_F(EntropyTest, ShortCodesTakenTwoAtATimeGiveWhatTheSlowFormGives) {
    // Every AC code of SmallAc leaves room in one look-up for a second one
    // behind it, so random bits give each kind of pair: two coefficients,
    // a coefficient with ZRL, EOB or 0x20 behind it, and pairs at the end
    // of a block. A smaller table gives long runs of those codes too.
    HuffmanSpec tiny;   // 0 -> 0x01, 10 -> ZRL, 11 -> EOB
    tiny.Counts[0] = 1;
    tiny.Counts[1] = 2;
    tiny.Symbols = {0x01, 0xF0, 0x00};
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        ResetDecoder();
        const Bytes tables = Join({Dht(0x00, LuminanceDc()), Dht(0x10, round % 2 == 0 ? SmallAc() : tiny)});
        const Bytes data = RandomData(random, 400);
        OpenScan(tables, data);
        const Bytes file = Join({Soi(), tables, data, {0x00, 0x00}});
        SlowReader slow(file, static_cast<size_t>(GetPosition() - 1));
        for (int block = 0; block < 60; ++block) ASSERT_EQ(Decode(), slow.Block()) << "round " << round << " block " << block;
        EndScan();
        ASSERT_EQ(GetPosition(), slow.Position()) << "round " << round;
        CloseFile();
    }
}

TEST_F(EntropyTest, EveryReadGivesWhatTheSlowFormGivesAndLeavesItsPosition) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        ResetDecoder();
        // Each slot defined up to three times, with stale entries behind
        // the later, shorter tables; now and then the longest table of
        // 191 codes, all 16 bits long.
        Bytes tables;
        for (int definition = 0; definition < 1 + round % 3; ++definition)
            for (uint8_t TcTh : {0x00, 0x10}) {
                const int most = TcTh == 0 ? 16 : 191;
                HuffmanSpec table = RandomTable(random, 1 + static_cast<int>(random() % static_cast<unsigned>(most)),
                                                1 + static_cast<int>(random() % 12));
                if (round % 10 == 9 && TcTh == 0x10) table = RandomTable(random, 191, 16);
                tables = Join({tables, Dht(TcTh, table)});
            }
        const Bytes data = RandomData(random, random() % 600);
        OpenScan(tables, data);
        const Bytes file = Join({Soi(), tables, data, {0x00, 0x00}});
        SlowReader slow(file, static_cast<size_t>(GetPosition() - 1));
        for (int step = 0; step < 300; ++step) {
            const unsigned what = random() % 8;
            if (what == 0) {
                ASSERT_EQ(ReadBit(), slow.Bit()) << "round " << round << " step " << step;
            } else if (what == 1) {
                const int16_t s = static_cast<int16_t>(random() % 5 == 0 ? random() % 48 : random() % 17);
                ASSERT_EQ(ReceiveExtend(s), slow.Value(s)) << "round " << round << " step " << step << " s " << s;
            } else if (what == 2) {
                ASSERT_EQ(Decode(), slow.Block()) << "round " << round << " step " << step;
            } else if (what == 3 && step % 7 == 0) {
                EndScan();
                ASSERT_EQ(GetPosition(), slow.Position()) << "round " << round << " step " << step;
            } else {
                const int16_t Class = static_cast<int16_t>(what % 2);
                ASSERT_EQ(DecodeSymbol(Class), slow.Symbol(Class)) << "round " << round << " step " << step;
            }
        }
        EndScan();
        ASSERT_EQ(GetPosition(), slow.Position()) << "round " << round;
        CloseFile();
    }
}

}  // namespace
