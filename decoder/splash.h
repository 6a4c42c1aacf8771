// The splash picture: decoded from the picture file by the program's own
// baseline decoder and drawn on the 320x200 screen.
#pragma once

#include <cstdint>
#include <vector>

// The picture file, in the current directory.
constexpr char SplashFileName[] = "kfxdata.qwt";

// Opens SplashFileName, reads and draws it; status 0 = shown in full,
// 1..8 = the stage that failed (see splash.cpp).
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
