// The guided processes.
#include <string>

#include "frontend/frontend.h"
#include "services/services.h"

namespace {

struct ProcessStep {
    // The fuzz target's WaitingKind knows a process screen by colour 3, 5 or 6 in its top row, so
    // another colour must be added there too.
    int16_t Color;
    // Rows left out of an initialiser are null, which ends the row loop in RunProcess.
    const char* Lines[3];   // one to three rows; unused rows are null
};

struct ProcessEntry {
    const char* Title;      // the menu's item after "n = "
    ProcessStep Steps[3];   // two or three steps; unused steps have no lines
};

const ProcessEntry ProcessScript[7] = {
    {"Out-Create\\Create Process",
     {{3, {"Consider something you can easily", "live without and do away with."}},
      {5, {"Decide for it to no", "longer exist in your reality."}},
      {6, {"Decide what will be instead."}}}},
    {"Desire Discovery Process",
     {{3, {"Consider something ", "you WANT to have happen."}},
      {5, {"Consider something", "you DON'T WANT to have happen."}},
      {6, {"Consider something that does NOT", "matter to you whether or not it happens."}}}},
    {"Reality Centering Process",
     {{3, {"Consider something that IS."}},
      {5, {"Consider something that IS NOT."}},
      {6, {"Consider something that WAS but no longer IS."}}}},
    {"Track History Recognition Process",
     {{3, {"Remember something that happend RECENTLY."}},
      {5, {"Remember something that happend in the PAST."}},
      {6, {"Remember something that happend LONG AGO."}}}},
    {"Exteriorization Process",
     {{3, {"Notice something you are", "NOT inside of."}},
      {5, {"Notice something else you are", "NOT inside of."}},
      {6, {"Notice something that is", "NOT attached or connected to you."}}}},
    {"Interiorization Process",
     {{3, {"Pick an object in the room."}},
      {5, {"Close your eyes and get an idea of", "what it would be like to be inside",
           "of that object, then return."}},
      {0, {}}}},
    {"Belief System Stripping Process",
     {{3, {"Consider something you believe is TRUE."}},
      {5, {"Consider WHY you believe it is true."}},
      {0, {}}}},
};

// Only the third step is tested: its first row is null in processes 6 and 7, giving 2, and set in
// the others, giving 3.
int StepCount(const ProcessEntry& process) { return process.Steps[2].Lines[0] != nullptr ? 3 : 2; }

}  // namespace

// process must be 1 to 7, since the index is not checked; the title is a string literal, so the
// pointer stays valid.
const char* ProcessTitle(int16_t process) { return ProcessScript[process - 1].Title; }

void RunProcess(int16_t process) {
    const ProcessEntry& script = ProcessScript[process - 1];
    // The steps repeat, 0, 1, 2, 0 or 0, 1, 0, until an exception such as ReturnToMenu unwinds the
    // loop.
    for (int step = 0;; step = (step + 1) % StepCount(script)) {
        ClearScreen();
        CheckEvents();
        SetColor(script.Steps[step].Color);
        CheckEvents();
        for (const char* line : script.Steps[step].Lines) {
            if (line == nullptr) break;
            PrintLine(line);
            CheckEvents();
        }
        WaitForSpace();
    }
}

void WaitForSpace() {
    for (;;) {
        CheckEvents();
        const std::string key = PollKey();
        if (key == " ") return;
        // Wait only when no key is left: any other key is dropped and the next one polled at once.
        if (key.empty()) WaitForKeyboard();
    }
}

void ExitToMenu() {
    ClearScreen();
    // Unwinds to RunPhase, whose true result makes RunProgram enter the menu afresh.
    throw ReturnToMenu{};
}
