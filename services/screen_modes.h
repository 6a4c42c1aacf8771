// The three screens of the program, by the numbers the PC's BIOS gives
// them (what SetScreenMode takes and EmulatedDisplay::Mode holds).
#pragma once

#include <cstdint>

constexpr int16_t Mode80x25Text = 0;       // 80 x 25 text cells
constexpr int16_t Mode640x480x16 = 12;     // 640 x 480, 16 colours, 80 x 30 text cells
constexpr int16_t Mode320x200x256 = 13;    // 320 x 200, 256 colours, the picture's

// The size of the 320 x 200 screen, in pixels (PlotPixel's range).
constexpr int16_t PictureScreenWidth = 320;
constexpr int16_t PictureScreenHeight = 200;
