// The menu and the guided processes, and the program's start.
#pragma once

#include <cstdint>
#include <string>

// The program's entry: the text screen, the splash picture, then the menu.
[[noreturn]] void StartProgram();
[[noreturn]] void MainMenu();
[[noreturn]] void SayGoodbye();
[[noreturn]] void RunProcess(int16_t process);
void WaitForSpace();
// Process 1 to 7's title, as the menu lists it.
const char* ProcessTitle(int16_t process);
// The F1 trap handler: leaves the running process for the menu.
[[noreturn]] void ExitToMenu();

// Thrown by ExitToMenu; the loop at the top (RunProgram) enters MainMenu
// again, so that any number of returns to the menu uses no memory.
struct ReturnToMenu {};

// When the start ended the program because the picture was not accepted
// (StartProgram records it), or a fatal error ended it (RunProgram
// records it): one line that says what and where, for main to print once
// the terminal is the user's again. Empty otherwise.
const std::string& EndReport();
void RecordStartFailure(int16_t status);
void RecordFatalError();
void ForgetEndReport();

// Runs the program once from its start to its end and returns the exit
// code. Every service and the decoder start from their initial state, so
// tests can run the program again in the same process.
int RunProgram();
