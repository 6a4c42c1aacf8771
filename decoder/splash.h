// The splash picture: decoded from the picture file by the program's own
// baseline decoder and drawn on the 320x200 screen.
#pragma once

#include <cstdint>
#include <vector>

// SplashStatus: what reading the picture came to. Each marker reader sets
// its own failure on entry and SplashOk once it has read its segment.
enum SplashStatusCode : int16_t {
    SplashOk = 0,                // every stage read; from ShowSplash: shown in full, EOI behind the data
    SplashNoStartOfImage = 1,    // the file does not begin with SOI
    SplashNoJfifHeader = 2,      // no APP0 with the JFIF identifier right behind SOI
    SplashNoQuantTable = 3,      // no DQT where the first one is expected
    SplashNoFrameHeader = 4,     // no SOF0 directly behind the last DQT
    SplashNoHuffmanTable = 5,    // no DHT directly behind SOF0
    SplashNoScanHeader = 6,      // no SOS behind the last DHT (and the optional DRI)
    SplashNotOneComponent = 7,   // the frame has not exactly one component
    SplashNoEndOfImage = 8,      // drawn, but the two bytes behind the data are not EOI
};

// The picture file, in the current directory.
constexpr char SplashFileName[] = "kfxdata.qwt";

// Opens SplashFileName, reads and draws it; SplashStatus as above.
void ShowSplash(int16_t& SplashStatus);

// Program start: every element of the decoder state back to zero.
void ResetDecoder();

// For tools and tests: when SplashSamples points at a record, ShowSplash
// stores there the samples of every decoded block at its place, unclamped.
// Width and Height are the drawn area (picture size rounded up to
// multiples of 8); Samples is row-major, Width per row. Left empty (0 x 0)
// when the display phase is not reached.
struct SplashSampleRecord {
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t BlockCount = 0;        // blocks decoded
    std::vector<int32_t> Samples;
};
extern SplashSampleRecord* SplashSamples;
