// The program's start and the loop at the top that every return to the
// menu and the program's end unwind to.
#include <new>

#include "decoder/splash.h"
#include "frontend/frontend.h"
#include "services/services.h"

void StartProgram() {
    // The F1 trap is disarmed from the start (ResetServices).
    int16_t SplashStatus = 0;
    ClearScreen();
    SetScreenMode(0);
    SetTextSize(80, 25);
    ClearScreen();
    PrintLine("");
    ShowSplash(SplashStatus);
    if (SplashStatus != 0) {
        // The picture was not accepted: end quietly.
        CloseFile();
        Terminate();
    }
    MainMenu();
}

int RunProgram() {
    ResetServices();
    ResetDecoder();
    bool started = false;
    for (;;) {
        try {
            try {
                if (!started) {
                    started = true;
                    StartProgram();
                }
                MainMenu();
            } catch (const std::bad_alloc&) {
                FatalError(FatalErrorKind::OutOfMemory);
            }
        } catch (const ReturnToMenu&) {
            // The interrupted work is gone; draw the menu afresh.
        } catch (const ProgramEnded& end) {
            return end.ExitCode;
        }
    }
}
