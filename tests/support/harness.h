// Test support: running the program or a service under the scripted host,
// and reading the emulated screen.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted/scripted.h"
#include "tests/support/picture_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_directory.h"

struct RunResult {
    bool Ended = false;     // by the program's end; false: waiting for a key when the script ran out
    int ExitCode = -1;
};
// Runs the whole program in process with the given keys.
RunResult RunWithScript(std::vector<ScriptBurst> script);

inline ScriptBurst Keys(std::vector<Key> keys) { return Pressed(std::move(keys)); }
