// libFuzzer's entry for one target, named by CEREVANE_FUZZ_ENTRY: a rule
// the run broke is reported and ends the process as a crash, so that
// libFuzzer keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = CEREVANE_FUZZ_ENTRY(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "cerevane fuzz: rule broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
