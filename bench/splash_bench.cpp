// How long the splash decoder takes: the shipped 320x200 picture start to
// end (without the interactive host's pacing), and the entropy decoding
// alone of the benchmark pictures (bench/make-pictures.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "decoder/entropy.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "platform/scripted/scripted.h"
#include "services/services.h"

#ifndef CEREVANE_SOURCE_DIR
#error "CEREVANE_SOURCE_DIR must name the source tree"
#endif
#ifndef CEREVANE_BENCH_PICTURES
#error "CEREVANE_BENCH_PICTURES must name the folder of the benchmark pictures"
#endif

namespace {

void ShippedPicture(benchmark::State& state) {
    if (chdir(CEREVANE_SOURCE_DIR) != 0) {
        state.SkipWithError("cannot enter the source tree");
        return;
    }
    int16_t status = -1;
    for (auto _ : state) {
        ResetServices();
        ResetDecoder();
        LoadScript({});
        status = 0;
        ShowSplash(status);
        benchmark::DoNotOptimize(status);
    }
    if (status != 0) state.SkipWithError("the shipped picture was not accepted");
    state.counters["blocks"] = 1000;
    state.counters["blocks/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(ShippedPicture)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The readers of the splash driver, in its order; true at the scan data.
bool ReadHeaders() {
    int16_t status = 0;
    const int16_t JfifHeader = 1, LookAhead = 0;
    ReadStartOfImage(status);
    ReadAppHeader(JfifHeader, status);
    ReadAppHeader(LookAhead, status);
    do ReadQuantTables(status);
    while (status == 0);
    ReadFrameHeader(status);
    do ReadHuffmanTable(status);
    while (status == 0);
    ReadRestartInterval();
    ReadScanHeader(status);
    return status == 0 && Decoder.FrameHeader.Width > 0 && Decoder.FrameHeader.Height > 0;
}

// The quantised coefficients of every block of a picture, nothing else.
void EntropyDecoding(benchmark::State& state, const char* picture) {
    const std::string path = std::string(CEREVANE_BENCH_PICTURES "/") + picture;
    if (access(path.c_str(), R_OK) != 0) {
        state.SkipWithError("no such picture: run bench/make-pictures.sh");
        return;
    }
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetServices();
        ResetDecoder();
        LoadScript({});
        OpenPictureFile(path);
        if (!ReadHeaders()) {
            state.SkipWithError("not a picture the program shows");
            return;
        }
        blocks = int64_t{(Decoder.FrameHeader.Width + 7) / 8} * ((Decoder.FrameHeader.Height + 7) / 8);
        state.ResumeTiming();
        for (int64_t b = 0; b < blocks; ++b) {
            int32_t ZigZagCoef[64] = {};
            DecodeCoefficients(ZigZagCoef);
            benchmark::DoNotOptimize(ZigZagCoef);
        }
        state.PauseTiming();
        CloseFile();
        state.ResumeTiming();
    }
    // Seconds per block, shown with its SI prefix (1.2u is 1.2 microseconds).
    state.counters["time/block"] = benchmark::Counter(static_cast<double>(blocks),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(EntropyDecoding, q75_4096, "photo-4096x4096-q75.jpg")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(EntropyDecoding, q95_4096, "photo-4096x4096-q95.jpg")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
