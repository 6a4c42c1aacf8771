// What `cerevane-window --help` says: the window host's own keys.
#include "platform/command_line/command_line.h"
#include "platform/window/window.h"
#include "services/host.h"

// These stand outside the unnamed namespace because window.h declares them extern for the window's
// other files.
bool StartFitted = false;
bool StartFullScreen = false;

namespace {

// Each entry carries the address of its flag, which ties the option's text to the variable it
// stands for.
constexpr HostOption WindowOptions[] = {
    {"--fit", "start in fit mode, the window filled at 4:3 (Shift+F11)", &StartFitted},
    {"--full-screen", "start in full screen (F11)", &StartFullScreen},
};

// The closing 2 is the number of entries in WindowOptions and has to change with that table.
constexpr HostCommand Window = {
    "cerevane-window",
    "Cerevane in a desktop window, dot for dot as the VGA showed it: seven guided\n"
    "exercises behind a menu, after its splash picture, the file kfxdata.qwt of\n"
    "the folder it runs in.\n",
    "F1 returns to the menu.\n"
    "Ctrl-C or Ctrl+Pause at the menu prompt is the break, which ends the program\n"
    "at the next key. Alt+Enter or F11 switches to full screen and back,\n"
    "Shift+F11 to fit mode (the window filled at 4:3) and back; F12 or Print\n"
    "saves the screen as a PNG in the pictures folder. Closing the window ends\n"
    "the program; once it has ended, its last screen stays until a key.\n",
    WindowOptions,
    2,
};

}  // namespace

// The result and exitCode are both left to ReadCommandLine; only the description in Window belongs
// to this host.
bool HostCommandLine(int argc, char** argv, int& exitCode) { return ReadCommandLine(argc, argv, Window, exitCode); }
