// The host of the picture target: the headless display, no keys at all,
// and what a person would have seen of the splash: the last 320x200
// frame presented, with its palette, and the beeps.
#pragma once

#include <array>
#include <cstdint>

#include "services/display.h"

struct SplashSighting {
    int Frames = 0;
    int Beeps = 0;
    std::array<uint8_t, GraphicsWidth * GraphicsHeight> Pixels{};
    std::array<PaletteEntry, 256> Palette{};
    bool operator==(const SplashSighting& other) const;
};

void ResetPictureHost();
const SplashSighting& PictureHostSighting();
