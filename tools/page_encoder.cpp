// The web page's picture encoder (cerevane-encoder.js and .wasm): a
// picture the browser has decoded and scaled, handed over as RGBA, made
// grey and encoded as a baseline JFIF in the layout the program reads,
// by the same encoder as the splash generator.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "tools/jfif_encoder.h"

namespace {

constexpr int Quality = 90;   // as the shipped splash picture

std::vector<uint8_t> Encoded;

}  // namespace

extern "C" {

// Encodes width x height RGBA pixels; returns the size of the stream,
// which EncodedPicture then points to until the next call.
EMSCRIPTEN_KEEPALIVE int EncodePicture(const uint8_t* rgba, int width, int height) {
    Encoded = EncodeJfif(GreyFromRgba(rgba, width, height), Quality);
    return static_cast<int>(Encoded.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* EncodedPicture() { return Encoded.data(); }

}  // extern "C"
