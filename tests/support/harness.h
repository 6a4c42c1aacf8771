// Test support: running the program or a service under the scripted host,
// and reading the emulated screen.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted/scripted.h"
#include "tests/support/temp_directory.h"

// Writes a valid 8x8 grey JFIF picture (one block of mid grey) as
// kfxdata.qwt in the current directory.
void WriteTinyPicture();
void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadBinaryFile(const std::string& name);

struct RunResult {
    bool Ended = false;     // by the program's end; false: waiting for a key when the script ran out
    int ExitCode = -1;
};
// Runs the whole program in process with the given keys.
RunResult RunWithScript(std::vector<ScriptBurst> script);

// The screen: the text of a row without trailing blanks, the colour of
// its first non-blank character (-1 if none), and all rows.
std::string Row(int row);
int RowColor(int row);
std::vector<std::string> Rows();
std::string ScreenText();   // all rows, for failure messages

inline ScriptBurst Keys(std::vector<Key> keys) { return Pressed(std::move(keys)); }
