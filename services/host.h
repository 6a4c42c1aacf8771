// What services/ needs of the machine that shows the emulated display and
// feeds it keys: the one seam between the program and its host. Exactly
// one host is linked into each executable (platform/terminal,
// platform/scripted, ...) and implements these calls. A host knows the
// display and the keyboard buffer (services/display.h,
// services/keyboard.h), and nothing of menus or pictures.
#pragma once

#include <string>

// How an interactive host paces and sounds the program, as the PC did:
// each frame of drawing lasts one display frame at 60 Hz, and the bell is
// the PC speaker's 800 Hz square wave for a quarter second.
constexpr int HostFrameMicroseconds = 16667;
constexpr int HostBellHz = 800;
constexpr int HostBellMs = 250;

// The executable's name ("cerevane", "cerevane-window"), which begins
// each line it writes on standard error.
extern const char HostProgramName[];

// Reads the command line of an executable of the program before anything
// starts (the program itself takes no arguments): --help, --version and
// usage errors, and any options of the host's own. False when the
// executable is to end at once with exitCode.
bool HostCommandLine(int argc, char** argv, int& exitCode);

// Prepares the host. On failure returns false with a one-line reason.
bool HostOpen(std::string& why);

// Restores the host's own screen; an interactive host leaves the
// emulated display's last screen visible there.
void HostClose();

// After HostClose, once the line said about the program's end (`report`,
// empty when there is none) is on standard error: a host whose screen
// would vanish with the process (a window) keeps the last screen, and the
// report, in view until the person dismisses it. Others return at once.
void HostShowEnd(const std::string& report);

// Hands every key that is already waiting to KeyArrived. Never waits.
void HostPoll();

// Shows the display, then waits until at least one key has arrived (and
// was handed to KeyArrived). The F1 trap may take that key, so callers
// check again what they were waiting for. False when no key can ever
// come (the terminal hung up, the window closed): the services then end
// the program as Terminate does.
bool HostWait();

// The program finished a frame of drawing: show it. An interactive host
// makes each such frame last one display frame (about 1/60 s).
void HostPresentFrame();

// Sounds the bell once. An interactive host takes about a quarter second,
// as the PC's beep did.
void HostBeep();

// Sounds the bell without that pause: line input refusing a key, so that
// a long paste is not held up a quarter second per refused character.
void HostBell();
