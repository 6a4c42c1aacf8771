// Block reconstruction: dequantisation, zig-zag reordering, DC prediction
// and the direct inverse DCT of T.81 A.3.3, bit-exact.
#pragma once

#include <cstdint>

// The place of zig-zag position k in natural order (T.81 A.3.6, Figure
// A.6): column u = ZigZagColumn[k], row v = ZigZagRow[k].
inline constexpr uint8_t ZigZagColumn[64] = {
    0, 1, 0, 0, 1, 2, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 7,
    6, 5, 4, 3, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 5, 6, 7, 7, 6, 7};
inline constexpr uint8_t ZigZagRow[64] = {
    0, 0, 1, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6,
    5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 2,
    3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 4, 5, 6, 7, 7, 6, 5, 6, 7, 7};

#include "decoder/state.h"

// Decodes the next block of the scan into CoefBlock: its 64 samples,
// (column, row), level shift included, not limited to 0..255. Sets status
// to 0 and reports nothing else.
void DecodeBlock(int16_t& status);

// DecodeBlock without the inverse DCT: CoefBlock holds the block's
// dequantised coefficients (u, v), the DC prediction added.
void DecodeBlockCoefficients(int16_t& status);

// The inverse DCT and the level shift on their own: CoefBlock's
// coefficients (u, v) become its samples (x, y). Returns the steps that a
// double-precision path handed to extended precision (for tools and
// tests that count them; the program does not).
unsigned InverseDct();

// DecodeBlock's steps in a block of the caller's, for tools that keep
// several: DecodeCoefficientBlock decodes the next block of the scan
// into F as DecodeBlockCoefficients does, but writes only F(0, 0) and the
// places the data gives, and returns the places of the non-zero
// coefficients, bit v * 8 + u (the order of the terms); TransformBlock is
// the inverse DCT of F given those places, and reads F nowhere else. Once
// the path is chosen, TransformBlock may run on any thread that has
// called SetInverseDctFloatingPoint, each with a memo of its own. It
// returns the steps redone in extended precision, as InverseDct does.
uint64_t DecodeCoefficientBlock(int32_t (&F)[8][8]);
unsigned TransformBlock(int32_t (&F)[8][8], uint64_t terms, FlatSampleMemo& memo);

// The floating-point state every path needs on the calling thread: the
// x87 with its 64-bit significand and both the x87 and SSE rounding to
// nearest (no flushing of tiny values to zero). SelectInverseDctPath sets
// it on its own thread.
void SetInverseDctFloatingPoint();

// The ways InverseDct can go: IdctPath (state.h).
// Chooses the path by name: "none" (extended precision alone), "double",
// "simd128", "avx2" or "avx512", as the tools, tests and benchmarks take it from
// the environment variable CEREVANE_SIMD (the program reads none). A path
// this CPU cannot run, an unknown name or none at all gives the fastest
// path the CPU runs, which is also what InverseDct takes when nothing was
// chosen before its first block. Returns the path chosen.
IdctPath SelectInverseDctPath(const char* request);

// The name of the inverse DCT path in use ("x87" or, without the x87,
// "soft-extended"; "double", "simd128", "avx2", "avx512"), for tools that
// report it.
const char* InverseDctPath();

// What tools and tests count of the steps redone: the blocks that had
// any, and the steps.
struct IdctFallbackCount {
    uint64_t Blocks = 0;
    uint64_t Steps = 0;
    void Add(unsigned redone) {
        Blocks += redone != 0;
        Steps += redone;
    }
};
