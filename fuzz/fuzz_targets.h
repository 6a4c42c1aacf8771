// The fuzz targets: each runs one input through the program's own code
// and returns the rule the run broke, or "" when it kept every rule.
// A crash, a sanitizer report, a hang or a greedy run is a finding too,
// caught by libFuzzer. libFuzzer calls a target through libfuzzer_entry.cpp
// (the build with CEREVANE_FUZZ); replay.cpp calls it on stored inputs in
// every build, so that the tests replay the committed corpora.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes as the picture file, through the whole splash path on the
// headless display (picture_target.cpp).
std::string RunPictureInput(const uint8_t* data, size_t size);

// The bytes as key presses into the whole program (keys_target.cpp).
std::string RunKeyInput(const uint8_t* data, size_t size);

// The bytes as what a terminal sends, into the terminal host's key
// decoder, or as the cells of the text screen, out through the host's
// screen output (terminal_target.cpp).
std::string RunTerminalInput(const uint8_t* data, size_t size);
