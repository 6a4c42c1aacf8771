// The inverse DCT alone: nanoseconds per block for blocks of N non-zero
// coefficients (the DC and N - 1 AC values of magnitude 1..255 at random
// places), the cost of copying a block in included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "decoder/block.h"
#include "decoder/state.h"

namespace {

using Block = int32_t[8][8];

struct BlockPool {
    std::vector<int32_t> Values;   // 64 per block, CoefBlock's layout
    size_t Count = 0;
};

BlockPool RandomBlocks(int nonZero, size_t count) {
    std::mt19937 random(static_cast<uint32_t>(nonZero));
    std::uniform_int_distribution<int32_t> magnitude(1, 255);
    BlockPool pool;
    pool.Count = count;
    pool.Values.assign(count * 64, 0);
    std::vector<int> places(63);
    std::iota(places.begin(), places.end(), 1);
    for (size_t b = 0; b < count; ++b) {
        int32_t* block = &pool.Values[b * 64];
        std::shuffle(places.begin(), places.end(), random);
        block[0] = magnitude(random) * (random() % 2 ? 1 : -1);
        for (int i = 0; i < nonZero - 1; ++i)
            block[places[static_cast<size_t>(i)]] = magnitude(random) * (random() % 2 ? 1 : -1);
    }
    return pool;
}

void InverseDctOfRandomBlocks(benchmark::State& state) {
    const BlockPool pool = RandomBlocks(static_cast<int>(state.range(0)), 4096);
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(Decoder.CoefBlock, &pool.Values[next * 64], sizeof(Block));
        InverseDct();
        benchmark::DoNotOptimize(Decoder.CoefBlock);
        next = (next + 1) % pool.Count;
    }
    state.SetLabel(InverseDctPath());
}

}  // namespace

BENCHMARK(InverseDctOfRandomBlocks)->Arg(1)->Arg(4)->Arg(10)->Arg(20)->Arg(64);

BENCHMARK_MAIN();
