// Entropy decoding of the single-component baseline scan (T.81 F.2.2)
// from the picture file, with Huffman tables 0. The results are those of
// reading bit by bit and searching the HUFFSIZE/HUFFCODE lists linearly
// after every bit; the file is read ahead and the codes are looked up.
#pragma once

#include <cstdint>

// What a search for a Huffman code gives when no code of 1..16 bits
// matches.
constexpr int16_t NoSymbol = -1;

// The first of the calls below starts the scan at the file's read
// position, with Huffman tables 0 as they stand then. From there on the
// read position runs ahead of the data delivered, until EndScan.

// Gives back what was read ahead: the read position is then where T.81's
// byte-by-byte reader stands, just behind the last byte that delivered a
// bit (and behind the bytes dropped with it). Reading may go on after.
void EndScan();

// True once the byte-by-byte reader has fetched every byte of the file:
// from here on only zero bits come, and the position stays where it is.
bool ScanDataExhausted();

// One block's quantised coefficients into ZigZagCoef, in zig-zag order,
// entry 0 the DC difference (F.2.2.1, Figure F.13). Only the entries the
// data gives are written; the others keep what they held (0, as T.81's
// ZZ starts). Returns the entries written, entry k as bit k: every other
// entry of the block is 0.
uint64_t DecodeCoefficients(int32_t (&ZigZagCoef)[64]);

// DecodeCoefficients with the first steps of the block's reconstruction
// taken on the way: each entry k the data gives goes to F(ZigZagColumn[k],
// ZigZagRow[k]) as its value times Q(0, k), modulo 2^32 (T.81 A.3.4, with
// quantisation table 0 as it was when the scan began, and the reordering
// to natural order); the other places of F keep what they held. Returns
// the places given whose product is not 0, bit v * 8 + u, but for the
// DC's, which it may give when that is 0.
uint64_t DecodeDequantised(int32_t (&F)[8][8]);
