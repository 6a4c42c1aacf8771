// The splash tool's host, linked into cerevane-splash in place of the
// program's: it shows nothing, no key ever comes, and it keeps what the
// 320x200 screen showed at the last frame presented in mode 13.
#pragma once

#include <array>
#include <cstdint>

#include "services/display.h"

// The screen of that frame; all 0 when none was presented since
// ForgetFrames (a picture that drew nothing on the screen).
const std::array<uint8_t, GraphicsWidth * GraphicsHeight>& LastPresentedPicture();
void ForgetFrames();
