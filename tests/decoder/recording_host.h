// A host for tests that keeps a copy of the display at every frame the
// program presents, and counts the beeps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "services/display.h"

struct FrameSnapshot {
    int Mode = 0;
    int BeepsBefore = 0;
    std::array<PaletteEntry, 256> Palette{};
    std::array<uint8_t, GraphicsWidth * GraphicsHeight> Pixels{};
};

const std::vector<FrameSnapshot>& RecordedFrames();
int RecordedBeeps();
