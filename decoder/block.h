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

// DecodeBlock without the inverse DCT, for a block nobody sees: CoefBlock
// holds its dequantised coefficients with the DC prediction added (u, v),
// and PrevDC is updated.
void DecodeBlockCoefficients(int16_t& status);

// Steps 6 and 7 of DecodeBlock on their own: CoefBlock's dequantised,
// predicted coefficients (u, v) become its samples (x, y).
void InverseDct();

// The name of the inverse DCT path in use ("x87", ...), for tools that
// report it.
const char* InverseDctPath();
