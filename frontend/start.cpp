// The program's start and the loop at the top that every return to the
// menu and the program's end unwind to.
#include <new>

#include "decoder/splash.h"
#include "frontend/frontend.h"
#include "services/services.h"

void StartProgram() {
    // The F1 trap is disarmed from the start (ResetServices).
    int16_t SplashStatus = SplashOk;
    ClearScreen();
    SetScreenMode(Mode80x25Text);
    SetTextSize(80, 25);
    ClearScreen();
    PrintLine("");
    ShowSplash(SplashStatus);
    if (SplashStatus != SplashOk) {
        // The picture was not accepted: end quietly; what happened is said
        // only after the program, off its screen.
        RecordStartFailure(SplashStatus);
        CloseFile();
        Terminate();
    }
    MainMenu();
}

namespace {

// Runs one phase of the program: the start, or the menu entered afresh.
// Returns true when the phase ended by a return to the menu, false when
// the program ended (its exit code in exitCode).
template <typename Phase>
bool RunPhase(Phase phase, int& exitCode) {
    try {
        try {
            phase();
        } catch (const std::bad_alloc&) {
            FatalError(FatalErrorKind::OutOfMemory);
        }
    } catch (const ReturnToMenu&) {
        return true;   // the interrupted work is gone; the menu is drawn afresh
    } catch (const ProgramEnded& end) {
        exitCode = end.ExitCode;
    }
    return false;
}

}  // namespace

int RunProgram() {
    ResetServices();
    ResetDecoder();
    ForgetEndReport();
    int exitCode = 0;
    if (RunPhase(StartProgram, exitCode))
        while (RunPhase(MainMenu, exitCode)) {
        }
    RecordFatalError();
    return exitCode;
}
