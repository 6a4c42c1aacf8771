// Every picture the tests write can also be kept, so that another build
// of the decoder (WebAssembly under node, tests/web) is checked against
// this one on exactly the same pictures.
#pragma once

#include <cstdint>
#include <vector>

// When the environment variable CEREVANE_EXPORT_FIXTURES names a
// directory, saves the bytes there as a file named by their content
// (the same picture written twice is kept once). Does nothing otherwise.
void ExportFixture(const std::vector<uint8_t>& bytes);
