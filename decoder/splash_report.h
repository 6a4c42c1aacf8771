// Words for a splash status: what each status means, and what the
// failing reader found in the picture file, for the people who see the
// program end without its menu and for the splash tool.
#pragma once

#include <cstdint>
#include <string>

// "no SOF0 segment directly after the last DQT segment", ...
const char* SplashStatusMeaning(int16_t status);

// After ShowSplash returned a status of 1 to 8: what the failing stage
// found, e.g. "found SOF2 (progressive) at byte 623". Empty for 0.
std::string SplashFailureFinding(int16_t status);

// What makes a picture of a refused one: for statuses 1 to 7, a baseline
// grey encoding; empty for the others.
const char* SplashRemedy(int16_t status);
