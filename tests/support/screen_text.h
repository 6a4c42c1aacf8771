// The emulated screen as text, for tests and fuzz targets.
#pragma once

#include <string>
#include <vector>

// The text of a row without trailing blanks, the colour of its first
// non-blank character (-1 if none), and all rows.
std::string Row(int row);
int RowColor(int row);
std::vector<std::string> Rows();
std::string ScreenText();   // all rows, for failure messages
