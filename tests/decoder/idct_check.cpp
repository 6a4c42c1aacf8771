// idct_check: every inverse DCT path the CPU runs, each chosen in turn as
// CEREVANE_SIMD would, against the literal formula, sample by sample, on
// random blocks of every kind, a single coefficient at every place, and
// every block of the given JPEG pictures. Prints blocks, samples and
// differences per path and source, and how often the double-precision
// paths handed a step to extended precision; exit code 1 on any
// difference.
//
//   idct_check [--random N] [--singles all|some] [--threads T] [PICTURE|FOLDER...]
//
// The formula is slow (8192 cosines a block), so it runs on T threads; the
// paths run one at a time on the program's own state.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decoder/block.h"
#include "decoder/idct.h"
#include "decoder/state.h"
#include "tests/decoder/idct_oracle.h"
#include "tests/decoder/idct_paths.h"
#include "tests/decoder/picture_blocks.h"

namespace {

struct Block {
    IdctBlock F;
};

struct PathTally {
    uint64_t Blocks = 0, Differences = 0;
    IdctFallbackCount Fallbacks;
};

constexpr int PathCount = static_cast<int>(IdctPaths.size());

unsigned Threads = std::thread::hardware_concurrency();
bool AnyDifference = false;

void ComputeExpected(const std::vector<Block>& blocks, std::vector<Block>& expected) {
    expected.resize(blocks.size());
    std::vector<std::thread> workers;
    const unsigned count = Threads == 0 ? 1 : Threads;
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < blocks.size(); i += count) LiteralInverseDct(blocks[i].F, expected[i].F);
        });
    for (std::thread& worker : workers) worker.join();
}

// One path over the blocks; the differing samples counted, the first few
// shown.
void RunPath(const IdctPathChoice& path, const std::vector<Block>& blocks, const std::vector<Block>& expected,
             PathTally& tally) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::memcpy(Decoder.CoefBlock, blocks[i].F, sizeof(IdctBlock));
        tally.Fallbacks.Add(InverseDct());
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) {
                if (Decoder.CoefBlock[x][y] == expected[i].F[x][y]) continue;
                if (tally.Differences++ < 5)
                    std::printf("  %s: block %zu sample (%d, %d): %d, the formula gives %d\n", path.Name, i, x, y,
                                Decoder.CoefBlock[x][y], expected[i].F[x][y]);
            }
    }
    tally.Blocks += blocks.size();
}

void CheckBatch(const std::vector<Block>& blocks, PathTally (&tallies)[PathCount]) {
    std::vector<Block> expected;
    ComputeExpected(blocks, expected);
    for (int p = 0; p < PathCount; ++p)
        if (SelectIfRuns(IdctPaths[p])) RunPath(IdctPaths[p], blocks, expected, tallies[p]);
}

void Report(const std::string& source, const PathTally (&tallies)[PathCount]) {
    for (int p = 0; p < PathCount; ++p) {
        const PathTally& t = tallies[p];
        if (t.Blocks == 0) continue;
        std::printf("%-28s %-7s %10llu blocks %12llu samples %llu differences; fallback: %llu blocks, %llu steps\n",
                    source.c_str(), IdctPaths[p].Name, static_cast<unsigned long long>(t.Blocks),
                    static_cast<unsigned long long>(t.Blocks * 64), static_cast<unsigned long long>(t.Differences),
                    static_cast<unsigned long long>(t.Fallbacks.Blocks),
                    static_cast<unsigned long long>(t.Fallbacks.Steps));
        if (t.Differences != 0) AnyDifference = true;
    }
    std::fflush(stdout);
}

// Blocks handed over in batches, so that memory stays small.
struct Batcher {
    std::vector<Block> Pending;
    PathTally Tallies[PathCount];
    void Add(const IdctBlock& F) {
        Pending.emplace_back();
        std::memcpy(Pending.back().F, F, sizeof(IdctBlock));
        if (Pending.size() == 65536) Flush();
    }
    void Flush() {
        if (!Pending.empty()) CheckBatch(Pending, Tallies);
        Pending.clear();
    }
    void Finish(const std::string& source) {
        Flush();
        Report(source, Tallies);
        *this = Batcher{};
    }
};

void CheckRandom(long perKind) {
    std::mt19937_64 random(2026);
    Batcher batcher;
    for (int kind = 0; kind < RandomKinds; ++kind) {
        IdctBlock F;
        for (long n = 0; n < perKind; ++n) {
            RandomBlock(random, static_cast<RandomKind>(kind), F);
            batcher.Add(F);
        }
        batcher.Finish(std::string("random, ") + RandomKindName(static_cast<RandomKind>(kind)));
    }
}

void CheckSingles(bool all) {
    std::vector<int32_t> values = SingleCoefficientValues();
    if (!all) values.erase(values.begin() + 64, values.end() - 64);   // -4096..-4033 and the largest
    Batcher batcher;
    IdctBlock F;
    for (int place = 0; place < 64; ++place)
        for (const int32_t value : values) {
            SingleCoefficientBlock(place, value, F);
            batcher.Add(F);
        }
    batcher.Finish("single coefficients");
}

bool CheckPicture(const char* name) {
    std::vector<CoefficientBlock> blocks;
    if (!ReadPictureBlocks(name, blocks)) return false;
    Batcher batcher;
    IdctBlock F;
    for (const CoefficientBlock& block : blocks) {
        std::memcpy(F, block.data(), sizeof(IdctBlock));
        batcher.Add(F);
    }
    batcher.Finish(name);
    return true;
}

// The pictures named, those in a folder named in the order of their names.
std::vector<std::string> PictureFiles(const std::vector<const char*>& names) {
    std::vector<std::string> files;
    for (const char* name : names) {
        if (!std::filesystem::is_directory(name)) {
            files.push_back(name);
            continue;
        }
        std::vector<std::string> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(name))
            if (entry.is_regular_file()) inFolder.push_back(entry.path().string());
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    long perKind = 1000;
    bool allSingles = false;
    std::vector<const char*> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random" && i + 1 < argc) perKind = std::atol(argv[++i]);
        else if (arg == "--singles" && i + 1 < argc) allSingles = std::string(argv[++i]) == "all";
        else if (arg == "--threads" && i + 1 < argc) Threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else pictures.push_back(argv[i]);
    }
    CheckRandom(perKind);
    CheckSingles(allSingles);
    for (const std::string& picture : PictureFiles(pictures))
        if (!CheckPicture(picture.c_str())) {
            std::fprintf(stderr, "idct_check: cannot read %s\n", picture.c_str());
            return 2;
        }
    std::printf(AnyDifference ? "DIFFERENCES FOUND\n" : "no sample differs\n");
    return AnyDifference ? 1 : 0;
}
