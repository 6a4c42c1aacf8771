// The inverse DCT alone, per path: nanoseconds per block for random blocks
// of N non-zero coefficients (the DC and N - 1 AC values of magnitude
// 1..255 at random places), and for every block of the pictures named on
// the command line; the cost of copying a block in included. The counters
// say how often a double-precision path handed steps to extended
// precision.
//
//   idct_bench [--benchmark_... options] [PICTURE.jpg ...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/block.h"
#include "decoder/idct.h"
#include "bench/random_blocks.h"
#include "decoder/state.h"
#include "tests/decoder/idct_paths.h"
#include "tests/decoder/picture_blocks.h"

namespace {

// The blocks with the places of their non-zero coefficients, which the
// decoder has from the entropy decoding.
struct BlockTerms {
    CoefficientBlock F;
    uint64_t Terms;
};

std::vector<BlockTerms> WithTerms(const std::vector<CoefficientBlock>& blocks) {
    std::vector<BlockTerms> result;
    for (const CoefficientBlock& block : blocks) {
        int32_t F[8][8];
        std::memcpy(F, block.data(), sizeof F);
        result.push_back({block, NonZeroTerms(F)});
    }
    return result;
}

void InverseDctOfBlocks(benchmark::State& state, const IdctPathChoice& path, const std::vector<CoefficientBlock>& set) {
    if (!SelectIfRuns(path)) {
        state.SkipWithError("this CPU does not run the path");
        return;
    }
    const std::vector<BlockTerms> blocks = WithTerms(set);
    size_t next = 0;
    IdctFallbackCount fallbacks;
    for (auto _ : state) {
        std::memcpy(Decoder.CoefBlock, blocks[next].F.data(), sizeof(Decoder.CoefBlock));
        fallbacks.Add(TransformBlock(Decoder.CoefBlock, blocks[next].Terms, Decoder.FlatSamples));
        benchmark::DoNotOptimize(Decoder.CoefBlock);
        if (++next == blocks.size()) next = 0;
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["fallback blocks"] = static_cast<double>(fallbacks.Blocks) / count;
    state.counters["fallback steps/block"] = static_cast<double>(fallbacks.Steps) / count;
}

std::string BaseName(const std::string& name) { return name.substr(name.find_last_of('/') + 1); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static std::vector<std::vector<CoefficientBlock>> sets;
    std::vector<std::string> names;
    for (const int n : {1, 4, 10, 20, 64}) {
        sets.push_back(RandomBlocks(n, 4096));
        names.push_back("random/" + std::to_string(n));
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<CoefficientBlock> blocks;
        if (!ReadPictureBlocks(argv[i], blocks) || blocks.empty()) {
            std::fprintf(stderr, "idct_bench: cannot read %s\n", argv[i]);
            return 2;
        }
        sets.push_back(std::move(blocks));
        names.push_back(BaseName(argv[i]));
    }
    for (size_t s = 0; s < sets.size(); ++s)
        for (const IdctPathChoice& path : IdctPaths)
            benchmark::RegisterBenchmark(("InverseDct/" + std::string(path.Name) + "/" + names[s]).c_str(),
                                         [&path, s](benchmark::State& state) { InverseDctOfBlocks(state, path, sets[s]); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
