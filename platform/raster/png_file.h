// Screenshots: a rasterised image, or the emulated display as it stands,
// written as a PNG file (stb_image_write: the same code natively and in
// WebAssembly, where there is no libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster/raster.h"

// False, with the reason, when the file cannot be written.
bool WritePng(const RgbaImage& image, const std::string& path, std::string& why);
// The display rasterised with the cursor in its visible phase.
bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why);
// A grey picture of width x height 8-bit levels, row by row.
bool WriteGreyPng(int width, int height, const uint8_t* levels, const std::string& path, std::string& why);

// The same PNGs as bytes, for a caller that writes them itself; empty
// when they could not be made.
std::vector<uint8_t> ScreenPng(const EmulatedDisplay& display);
std::vector<uint8_t> GreyPng(int width, int height, const uint8_t* levels);
