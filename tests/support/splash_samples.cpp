#include "tests/support/splash_samples.h"

#include "decoder/splash.h"
#include "decoder/splash_threads.h"

GatheredSplash ShowSplashGathering(SplashThreads* threads) {
    GatheredSplash picture;
    SplashSampleRow row;
    SplashSamples = &row;
    if (BeginSplash(picture.Status)) {
        picture.Width = row.Width;
        picture.Height = row.Height;
        picture.Samples.reserve(static_cast<size_t>(row.Width) * static_cast<size_t>(row.Height));
        while (threads != nullptr ? DecodeSplashRowOnThreads(*threads, picture.Status) : DecodeSplashRow(picture.Status))
            picture.Samples.insert(picture.Samples.end(), row.Samples.begin(), row.Samples.end());
        EndSplash(picture.Status);
    }
    picture.BlockCount = row.BlockCount;
    SplashSamples = nullptr;
    return picture;
}
