// PNG files written with stb_image_write, the same code natively and in
// WebAssembly (where there is no libpng).
#pragma once

#include <cstdint>
#include <string>

// Writes `pixels` (row-major, 1 byte per pixel for grey, 3 for RGB) as
// an 8-bit PNG. False when the file cannot be written; errno says why.
bool WritePngFile(const std::string& name, int width, int height, int channels, const uint8_t* pixels);
