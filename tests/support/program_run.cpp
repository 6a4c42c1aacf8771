#include "frontend/frontend.h"
#include "tests/support/harness.h"

RunResult RunWithScript(std::vector<ScriptBurst> script) {
    LoadScript(std::move(script));
    RunResult result;
    try {
        result.ExitCode = RunProgram();
        result.Ended = true;
    } catch (const ScriptExhausted&) {
    }
    return result;
}
