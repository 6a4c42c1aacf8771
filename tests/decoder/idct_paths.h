// The inverse DCT's paths, for the checks, benchmarks and fuzzing that
// run every one of them.
#pragma once

#include <array>

#include "decoder/block.h"
#include "decoder/idct.h"

struct IdctPathChoice {
    IdctPath Path;
    const char* Request;   // as CEREVANE_SIMD names it
    const char* Name;      // as InverseDctPath reports it
};

// From the slowest to the fastest.
constexpr std::array<IdctPathChoice, 5> IdctPaths = {{
    {IdctPath::X87, "none", ExtendedPathName},
    {IdctPath::Double, "double", "double"},
    {IdctPath::Simd128, "simd128", "simd128"},
    {IdctPath::Avx2, "avx2", "avx2"},
    {IdctPath::Avx512, "avx512", "avx512"},
}};

// Selects the path; false when this CPU does not run it, and another path
// was selected instead.
bool SelectIfRuns(const IdctPathChoice& choice);
