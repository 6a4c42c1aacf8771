// Baseline JFIF encoding with libjpeg-turbo, in the one layout the splash
// decoder accepts: SOI, APP0 (JFIF), DQT, SOF0, one DHT segment per
// Huffman table, SOS, entropy-coded data, EOI. Shared by the splash
// generator and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Samples row-major, Width * Components per row (interleaved for colour).
struct RawImage {
    int Width = 0;
    int Height = 0;
    int Components = 1;   // 1 grey, 3 colour (RGB)
    std::vector<uint8_t> Samples;
};

// An RGBA image (row-major, alpha not premultiplied) as a grey image, as
// it shows on black: the luminance of T.871 (JFIF), Y = 0.299 R + 0.587 G
// + 0.114 B, in libjpeg's 16-bit fixed point, times the alpha.
RawImage GreyFromRgba(const uint8_t* rgba, int width, int height);

// Encodes with libjpeg's standard Huffman tables (no optimised tables),
// no restart interval, no thumbnail, the islow DCT, at the given quality
// (1..100). Aborts the process with libjpeg's message on a libjpeg error.
std::vector<uint8_t> EncodeJfif(const RawImage& image, int quality);

// Rewrites every DHT segment in front of SOS that carries several tables
// as a run of DHT segments of one table each, in the same order; every
// other byte is kept. Returns the stream unchanged when each DHT segment
// already holds one table.
std::vector<uint8_t> SplitHuffmanSegments(const std::vector<uint8_t>& jpeg);

// Empty when the stream has exactly the layout described at the top with
// a frame of `components` components (T.81 B.2: Nf) and one quantisation
// table per DQT segment; otherwise what is wrong, in a few words.
std::string CheckSplashLayout(const std::vector<uint8_t>& jpeg, int components);
