// Block reconstruction: dequantisation, zig-zag reordering, DC prediction
// and the direct inverse DCT of T.81 A.3.3, bit-exact.
#pragma once

#include <cstdint>

// The place of zig-zag position k in natural order (T.81 A.3.6, Figure
// A.6): column u = ZigZagColumn[k], row v = ZigZagRow[k].
extern const uint8_t ZigZagColumn[64];
extern const uint8_t ZigZagRow[64];

// Decodes the next block of the scan into CoefBlock: its 64 samples,
// (column, row), level shift included, not limited to 0..255. Sets status
// to 0 and reports nothing else.
void DecodeBlock(int16_t& status);

// DecodeBlock without the inverse DCT: CoefBlock holds the block's
// dequantised coefficients (u, v), the DC prediction added.
void DecodeBlockCoefficients(int16_t& status);

// The inverse DCT and the level shift on their own: CoefBlock's
// coefficients (u, v) become its samples (x, y).
void InverseDct();

// The ways InverseDct can go, all giving the same samples: extended
// precision throughout, or double precision (portable; AVX2 with FMA;
// AVX-512) with each step that a proven error bound leaves undecided done
// again in extended precision.
enum class IdctPath { X87, Double, Avx2, Avx512 };

// Chooses the path by name: "none" (extended precision alone), "double",
// "avx2" or "avx512", as the tools, tests and benchmarks take it from
// the environment variable CEREVANE_SIMD (the program reads none). A path
// this CPU cannot run, an unknown name or none at all gives the fastest
// path the CPU runs, which is also what InverseDct takes when nothing was
// chosen before its first block. Returns the path chosen.
IdctPath SelectInverseDctPath(const char* request);

// The name of the inverse DCT path in use ("x87", "double", "avx2",
// "avx512"), for tools that report it.
const char* InverseDctPath();
