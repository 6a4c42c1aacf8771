// What SoftExtended costs next to the x87's long double: one product, one
// step of the running sum (S + term rounded to single precision), and the
// literal inverse DCT of a whole block with 1, 4, 10, 20 and 64 non-zero
// coefficients (DC plus N - 1 AC values of +-1..255).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/random_blocks.h"
#include "decoder/extended_cosine.h"
#include "decoder/soft_extended.h"
#include "tests/decoder/literal_idct.h"

namespace {

constexpr int Operands = 4096;

// Terms of the inverse DCT's size: C(u)C(v) F cos cos with F of +-1..2^20.
std::vector<long double> Terms() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coefficient(-(1 << 20), 1 << 20);
    std::uniform_int_distribution<int> index(0, 7);
    const LongDoubleCosines table = MakeLongDoubleCosines();
    std::vector<long double> terms(Operands);
    for (long double& term : terms)
        term = 0.5L * static_cast<long double>(coefficient(random)) * table.Cosine[index(random)][index(random)];
    return terms;
}

template <typename Extended>
std::vector<Extended> As(const std::vector<long double>& values) {
    std::vector<Extended> converted;
    for (long double value : values) converted.push_back(Extended(static_cast<double>(value)));
    return converted;
}

template <typename Extended>
void Multiply(benchmark::State& state) {
    const std::vector<Extended> a = As<Extended>(Terms());
    std::vector<Extended> products(Operands);
    for (auto _ : state) {
        for (int i = 0; i < Operands; ++i) products[i] = a[i] * a[(i + 1) % Operands];
        benchmark::DoNotOptimize(products.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Operands);
}

// Each step waits for the one before, as the running sum does.
template <typename Extended>
void RunningSum(benchmark::State& state) {
    const std::vector<Extended> terms = As<Extended>(Terms());
    for (auto _ : state) {
        float S = 0.0f;
        for (const Extended& term : terms) S = static_cast<float>(Extended(S) + term);
        benchmark::DoNotOptimize(S);
    }
    state.SetItemsProcessed(state.iterations() * Operands);
}

using Block = int32_t[8][8];

template <typename Extended>
void WholeBlock(benchmark::State& state, const Extended (&cosine)[8][8]) {
    const auto blocks = RandomBlocks(static_cast<int>(state.range(0)), 256);
    Block F;
    float sums[8][8];
    Block samples;
    size_t next = 0;
    for (auto _ : state) {
        const std::array<int32_t, 64>& block = blocks[next++ % blocks.size()];
        for (size_t k = 0; k < 64; ++k) F[k % 8][k / 8] = block[k];
        LiteralInverseDct(F, cosine, sums, samples);
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(state.iterations());
}

void BlockLongDouble(benchmark::State& state) {
    static const LongDoubleCosines table = MakeLongDoubleCosines();
    WholeBlock(state, table.Cosine);
}

void BlockSoftExtended(benchmark::State& state) { WholeBlock(state, ExtendedCosine); }

}  // namespace

BENCHMARK_TEMPLATE(Multiply, long double);
BENCHMARK_TEMPLATE(Multiply, SoftExtended);
BENCHMARK_TEMPLATE(RunningSum, long double);
BENCHMARK_TEMPLATE(RunningSum, SoftExtended);
BENCHMARK(BlockLongDouble)->Arg(1)->Arg(4)->Arg(10)->Arg(20)->Arg(64);
BENCHMARK(BlockSoftExtended)->Arg(1)->Arg(4)->Arg(10)->Arg(20)->Arg(64);

BENCHMARK_MAIN();
