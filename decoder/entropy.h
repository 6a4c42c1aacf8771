// Entropy decoding of the single-component baseline scan (T.81 F.2.2):
// bit by bit from the picture file, codes found by a linear search over
// the HUFFSIZE/HUFFCODE lists of Huffman tables 0.
#pragma once

#include <cstdint>

// DecodeSymbol's result when no code of 1..16 bits matches.
constexpr int16_t NoSymbol = -1;

// T.81 F.2.2.5 NEXTBIT: the next bit of the entropy-coded data, most
// significant first. 0xFF 0x00 delivers 0xFF; 0xFF and any other byte
// are both dropped and the byte behind them is delivered unexamined.
int16_t ReadBit();

// T.81 F.2.2.3 DECODE for class 0 (DC, entries 0..11) or 1 (AC, entries
// 0..191) of table 0: the HuffVal of the first entry matching the code.
int16_t DecodeSymbol(int16_t Class);

// T.81 F.2.2.1 RECEIVE(s) followed by EXTEND (Figure F.12).
int32_t ReceiveExtend(int16_t s);

// One block's quantised coefficients into ZigZagCoef (all 0 on entry),
// in zig-zag order, entry 0 the DC difference (F.2.2.1, Figure F.13).
void DecodeCoefficients(int32_t (&ZigZagCoef)[64]);
