// The entropy decoder's steps one at a time, on the same bit window and
// tables as DecodeCoefficients, for the tests that hold each step to
// T.81's bit-by-bit reader (tests/support/slow_entropy.h) in any order.
// The program decodes whole blocks (entropy.h) and calls none of these.
#pragma once

#include <cstdint>

#include "decoder/entropy.h"

// T.81 F.2.2.5 NEXTBIT: the next bit of the entropy-coded data, most
// significant first. 0xFF 0x00 delivers 0xFF; 0xFF and any other byte
// are both dropped and the byte behind them is delivered unexamined.
int16_t ReadBit();

// T.81 F.2.2.3 DECODE for class 0 (DC, entries 0..11) or 1 (AC, entries
// 0..191) of table 0: the HuffVal of the first entry matching the code,
// or NoSymbol.
int16_t DecodeSymbol(int16_t Class);

// T.81 F.2.2.1 RECEIVE(s) followed by EXTEND (Figure F.12).
int32_t ReceiveExtend(int16_t s);
