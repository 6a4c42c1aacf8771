// Screenshots: a rasterised image, or the emulated display as it stands,
// written as a PNG file.
#pragma once

#include <string>

#include "platform/raster/raster.h"

// False, with the reason, when the file cannot be written.
bool WritePng(const RgbaImage& image, const std::string& path, std::string& why);
// The display rasterised with the cursor in its visible phase.
bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why);
