// T.81's reader as the decoder defines it, transcribed: one byte from the
// file whenever a bit is needed, and after every bit a linear search of
// the HUFFSIZE/HUFFCODE lists (entries 0..11 for DC, 0..191 for AC) of
// Huffman tables 0 as the decoder state holds them. The slow form that
// the fast entropy decoder is checked against, by tests and fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using ZigZagBlock = std::array<int32_t, 64>;

class SlowReader {
public:
    // Reads `file` from index `start` (the 1-based position start + 1).
    SlowReader(const std::vector<uint8_t>& file, size_t start) : file_(file), next_(start) {}
    int32_t Position() const { return static_cast<int32_t>(next_) + 1; }
    int Bit();
    int16_t Symbol(int Class);
    int32_t Value(int s);
    ZigZagBlock Block();

private:
    uint8_t Byte() { return next_ < file_.size() ? file_[next_++] : 0; }
    const std::vector<uint8_t>& file_;
    size_t next_;
    int bitsLeft_ = 0;
    uint8_t current_ = 0;
};
