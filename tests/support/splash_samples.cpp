/*
 * Decodes the splash one row of blocks at a time into a single reused buffer and appends that
 * buffer to the picture before asking for the next row.
 */
#include "tests/support/splash_samples.h"

#include "decoder/splash.h"
#include "decoder/splash_threads.h"

GatheredSplash ShowSplashGathering(SplashThreads* threads) {
    GatheredSplash picture;
    SplashSampleRow row;
    SplashRequest request;
    // The request holds only the address, so row must outlive the decoding.
    request.Samples = &row;
    if (BeginSplash(picture.Status, request)) {
        picture.Width = row.Width;
        picture.Height = row.Height;
        picture.Samples.reserve(static_cast<size_t>(row.Width) * static_cast<size_t>(row.Height));
        while (threads != nullptr ? DecodeSplashRowOnThreads(*threads, picture.Status, request)
                                  : DecodeSplashRow(picture.Status, request))
            picture.Samples.insert(picture.Samples.end(), row.Samples.begin(), row.Samples.end());
        EndSplash(picture.Status);
    }
    picture.BlockCount = row.BlockCount;
    return picture;
}
