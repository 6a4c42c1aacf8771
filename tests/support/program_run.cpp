#include "frontend/frontend.h"
#include "tests/support/harness.h"

RunResult RunWithScript(std::vector<ScriptBurst> script) {
    LoadScript(std::move(script));
    ScriptKeepsLastFrame();   // for the splash picture, gone once the menu is up
    RunResult result;
    try {
        result.ExitCode = RunProgram();
        result.Ended = true;
    } catch (const ScriptExhausted&) {
    }
    return result;
}
