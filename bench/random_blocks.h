// Random blocks of N non-zero coefficients, as the inverse DCT benchmarks
// time them: the DC and N - 1 AC values of magnitude 1..255 at random
// places, in natural order; the same blocks for a given N in every run.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

inline std::vector<std::array<int32_t, 64>> RandomBlocks(int nonZero, size_t count) {
    std::mt19937 random(static_cast<uint32_t>(nonZero));
    std::uniform_int_distribution<int32_t> magnitude(1, 255);
    auto value = [&] { return magnitude(random) * (random() % 2 ? 1 : -1); };
    std::vector<std::array<int32_t, 64>> blocks(count);
    std::vector<int> places(63);
    std::iota(places.begin(), places.end(), 1);
    for (std::array<int32_t, 64>& block : blocks) {
        block.fill(0);
        std::shuffle(places.begin(), places.end(), random);
        block[0] = value();
        for (int i = 0; i < nonZero - 1; ++i) block[static_cast<size_t>(places[static_cast<size_t>(i)])] = value();
    }
    return blocks;
}
