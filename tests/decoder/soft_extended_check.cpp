// soft-extended-check [--operations N] [--blocks N] [--seed S] [--digest D]
//
// The long run of SoftExtended against the x87: N operations of each kind
// (default 2,000,000) and N whole blocks (default 1,000,000), every result
// compared bit for bit. Prints one line per kind and a digest of all
// results; exits 1 on any mismatch or when the digest is not D (hex), 2 on
// a bad argument. Where long double is not the x87 format (WebAssembly)
// nothing can be compared: give it the digest an x87 build printed for the
// same arguments.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/decoder/soft_extended_checks.h"
#include "tests/decoder/x87_bits.h"

namespace {

struct Options {
    uint64_t Operations = 2000000;
    uint64_t Blocks = 1000000;
    uint64_t Seed = 1;
    bool HasDigest = false;
    uint64_t Digest = 0;
};

bool ParseNumber(const char* text, int base, uint64_t& number) {
    char* end = nullptr;
    number = std::strtoull(text, &end, base);
    return end != text && *end == '\0';
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        if (std::strcmp(argv[i], "--digest") == 0) {
            options.HasDigest = true;
            if (!ParseNumber(argv[i + 1], 16, options.Digest)) return false;
            continue;
        }
        uint64_t* target = std::strcmp(argv[i], "--operations") == 0 ? &options.Operations
                           : std::strcmp(argv[i], "--blocks") == 0   ? &options.Blocks
                           : std::strcmp(argv[i], "--seed") == 0     ? &options.Seed
                                                                     : nullptr;
        if (target == nullptr || !ParseNumber(argv[i + 1], 10, *target)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soft-extended-check [--operations N] [--blocks N] [--seed S] [--digest D]\n");
        return 2;
    }
    const uint64_t n = options.Operations, seed = options.Seed;
    const CheckTally tallies[] = {
        CheckConversions(n, seed),    CheckIdctProducts(n, seed), CheckProducts(n, seed),
        CheckIdctSums(n, seed),       CheckSums(n, seed),         CheckFloatRounding(n, seed),
        CheckIntegerRounding(n, seed), CheckBlocks(options.Blocks, seed),
    };
    uint64_t checked = 0, compared = 0, mismatches = 0, digest = 0;
    for (const CheckTally& tally : tallies) {
        std::printf("%s\n", Describe(tally).c_str());
        checked += tally.Checked;
        compared += tally.Compared;
        mismatches += tally.Mismatches;
        digest = digest * 0x100000001B3u ^ tally.Digest;
    }
    if (!LongDoubleIsX87) std::printf("long double is not the x87 format here: nothing compared\n");
    std::printf("total %" PRIu64 " results, %" PRIu64 " compared, %" PRIu64 " mismatches, digest %016" PRIx64 "\n",
                checked, compared, mismatches, digest);
    if (options.HasDigest && digest != options.Digest) {
        std::printf("the digest should be %016" PRIx64 "\n", options.Digest);
        return 1;
    }
    return mismatches == 0 ? 0 : 1;
}
