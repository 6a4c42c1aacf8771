// Files for tests, fuzz targets and tools that run the program: written in
// the current directory, with no host or test framework behind them.
#pragma once

#include <string>
#include <vector>

// Writes a valid 8x8 grey JFIF picture (one block of mid grey) as
// kfxdata.qwt in the current directory.
void WriteTinyPicture();
// Writes the bytes (and keeps them, for another build to check, when
// CEREVANE_EXPORT_FIXTURES asks for it: fixture_export.h); false when
// they could not all be written.
bool WriteFile(const std::string& name, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadBinaryFile(const std::string& name);
