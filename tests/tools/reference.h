// Pictures for the tools' tests: synthetic grey images, encoded by
// libjpeg-turbo in the splash layout, and libjpeg-turbo's own decoding of
// them as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/splash_samples.h"
#include "tools/jfif_encoder.h"

enum class Content { Gradient, Edges, Noise, Rings };

// A grey image of the given size and content; the same call gives the
// same samples.
RawImage SyntheticImage(int width, int height, Content content);

// A grey image of this size and content, baseline JFIF, one Huffman table
// per DHT segment.
std::vector<uint8_t> EncodedPicture(int width, int height, Content content, int quality);

// libjpeg-turbo's decoding with its floating-point inverse DCT: Width x
// Height grey samples, limited to 0..255 as libjpeg does.
RawImage DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg);

// The program's own decoding: ShowSplash on the picture as kfxdata.qwt of
// a fresh temporary directory, after the services and the decoder were
// reset as at program start.
GatheredSplash ShowPicture(const std::vector<uint8_t>& picture);
