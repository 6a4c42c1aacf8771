// Text for the terminal, which takes UTF-8.
#pragma once

#include <string>

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);
