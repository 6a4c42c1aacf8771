// The program's own splash decoding of kfxdata.qwt in the current
// directory, with the samples of every block gathered into one picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GatheredSplash {
    int16_t Status = -1;
    int32_t Width = 0;       // the drawn area; 0 x 0 when not reached
    int32_t Height = 0;
    int64_t BlockCount = 0;
    std::vector<int32_t> Samples;   // row-major, Width per row
    int32_t At(int x, int y) const { return Samples[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};

struct SplashThreads;

// ShowSplash step by step (as it runs them), every row of blocks kept;
// with threads, on them (decoder/splash_threads.h).
GatheredSplash ShowSplashGathering(SplashThreads* threads = nullptr);
