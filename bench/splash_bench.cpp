// How long the splash picture takes to decode and draw (without the
// interactive host's pacing): the shipped 320x200 picture, start to end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "decoder/splash.h"
#include "platform/scripted/scripted.h"
#include "services/services.h"

#ifndef CEREVANE_SOURCE_DIR
#error "CEREVANE_SOURCE_DIR must name the source tree"
#endif

static void ShippedPicture(benchmark::State& state) {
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

BENCHMARK_MAIN();
