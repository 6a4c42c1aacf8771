// The splash decoding with the inverse DCT on worker threads: the same
// status, samples, screen, frames and bell as on the program's one
// thread, for any number of threads, and the floating-point state of the
// inverse DCT on every worker whatever the thread that starts it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

#include "decoder/block.h"
#include "decoder/splash_threads.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/decoder/picture_builder.h"
#include "tests/support/splash_samples.h"

namespace {

// What a showing of the picture leaves that a person or a caller sees.
struct Shown {
    GatheredSplash Gathered;
    int Frames = 0;
    int Beeps = 0;
    std::vector<uint8_t> Screen;
};

Shown Show(const Bytes& picture, SplashThreads* threads) {
    ResetServices();
    ResetDecoder();
    LoadScript({});
    ScriptKeepsLastFrame();
    WritePicture(picture);
    Shown shown;
    shown.Gathered = ShowSplashGathering(threads);
    CloseFile();
    shown.Frames = ScriptedFrames();
    shown.Beeps = ScriptedBeeps();
    shown.Screen.assign(ScriptedLastFrame().Pixels.begin(), ScriptedLastFrame().Pixels.end());
    return shown;
}

void ExpectSame(const Shown& expected, const Shown& got, const std::string& what) {
    EXPECT_EQ(got.Gathered.Status, expected.Gathered.Status) << what;
    EXPECT_EQ(got.Gathered.Width, expected.Gathered.Width) << what;
    EXPECT_EQ(got.Gathered.Height, expected.Gathered.Height) << what;
    EXPECT_EQ(got.Gathered.BlockCount, expected.Gathered.BlockCount) << what;
    EXPECT_TRUE(got.Gathered.Samples == expected.Gathered.Samples) << what << ": the samples differ";
    EXPECT_EQ(got.Frames, expected.Frames) << what;
    EXPECT_EQ(got.Beeps, expected.Beeps) << what;
    EXPECT_TRUE(got.Screen == expected.Screen) << what << ": the screens differ";
}

// w x h of blocks with `count` random coefficients each (up to 63), of
// the sizes Annex K's tables code.
PictureSpec RandomPicture(uint16_t w, uint16_t h, int count, uint32_t seed) {
    PictureSpec picture;
    picture.Width = w;
    picture.Height = h;
    picture.Quant = Filled(7);
    std::mt19937 random(seed);
    const size_t blocks = static_cast<size_t>((w + 7) / 8) * static_cast<size_t>((h + 7) / 8);
    for (size_t b = 0; b < blocks; ++b) {
        ZigZagBlock block{};
        block[0] = static_cast<int32_t>(random() % 61) - 30;
        for (int i = 0; i < count; ++i) block[1 + random() % 63] = static_cast<int32_t>(random() % 401) - 200;
        picture.Blocks.push_back(block);
    }
    return picture;
}

// Every block S + F(4, 4) / 2 on float midpoints, which only extended
// precision decides: DC -8192, F(4, 4) = 3 (as the block tests find).
PictureSpec MidpointPicture() {
    PictureSpec picture;
    picture.Width = 320;
    picture.Height = 200;
    picture.Quant = Filled(1);
    picture.Quant[0] = 8;
    int k44 = 0;
    while (ZigZagColumn[k44] != 4 || ZigZagRow[k44] != 4) ++k44;
    for (int b = 0; b < 1000; ++b) {
        ZigZagBlock block{};
        block[0] = b == 0 ? -1024 : 0;   // times 8, predicted from block to block
        block[static_cast<size_t>(k44)] = 3;
        picture.Blocks.push_back(block);
    }
    return picture;
}

using SplashThreadsTest = DecoderTest;

TEST_F(SplashThreadsTest, AnyNumberOfThreadsShowsWhatOneThreadShows) {
    std::vector<std::pair<std::string, Bytes>> pictures = {
        {"the screen, dense", Picture(RandomPicture(320, 200, 40, 1))},
        {"wider than a run and the screen", Picture(RandomPicture(2056, 24, 8, 2))},
        {"taller than the screen", Picture(RandomPicture(24, 400, 12, 3))},
        {"one block", Picture(RandomPicture(8, 8, 5, 4))},
        {"no columns of blocks", Picture(RandomPicture(0, 16, 0, 5))},
        {"cut short inside the data", Cut(Picture(RandomPicture(640, 480, 6, 6)), 20000)},
        {"midpoints", Picture(MidpointPicture())},
    };
    for (int threads : {2, 3, 8}) {
        SplashThreads pool(threads);
        for (const auto& [name, bytes] : pictures) {
            const Shown one = Show(bytes, nullptr);
            // Twice on the same threads: they serve one picture after another.
            ExpectSame(one, Show(bytes, &pool), name + " on " + std::to_string(threads) + " threads");
            ExpectSame(one, Show(bytes, &pool), name + " again on " + std::to_string(threads) + " threads");
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The x87 and SSE control words as a thread may find them: 53-bit
// precision, everything rounded toward zero, tiny values flushed.
struct SpoiledFloatingPoint {
    fpu_control_t X87;
    unsigned Sse;
    SpoiledFloatingPoint() {
        _FPU_GETCW(X87);
        Sse = _mm_getcsr();
        const fpu_control_t spoiled = static_cast<fpu_control_t>((X87 & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_DOUBLE | _FPU_RC_ZERO);
        _FPU_SETCW(spoiled);
        _mm_setcsr(Sse | 0x6000u | 0x8000u);
    }
    ~SpoiledFloatingPoint() {
        _FPU_SETCW(X87);
        _mm_setcsr(Sse);
    }
};

TEST_F(SplashThreadsTest, AWorkerSetsTheFloatingPointStateOfTheInverseDctItself) {
    const Bytes picture = Picture(MidpointPicture());
    const Shown one = Show(picture, nullptr);
    Shown threaded;
    uint64_t workerRuns = 0, redone = 0;
    {
        // The worker starts with the threads and inherits the state of
        // the thread that makes them.
        const SpoiledFloatingPoint spoiled;
        SplashThreads pool(2);
        pool.CallerTransforms = false;   // every run on the worker
        threaded = Show(picture, &pool);
        workerRuns = pool.WorkerRuns.load();
        redone = pool.RedoneSteps.load();
    }
    EXPECT_EQ(workerRuns, 25u) << "runs the worker transformed: one for each row of blocks";
    if (std::string(InverseDctPath()) != "x87") {
        EXPECT_GT(redone, 0u) << "no step was done in extended precision";
    }
    ExpectSame(one, threaded, "a worker started in another floating-point state");
}
#endif

}  // namespace
