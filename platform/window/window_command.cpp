// What `cerevane-window --help` says: the window host's own keys.
#include "platform/command_line/command_line.h"
#include "services/host.h"

namespace {

constexpr HostCommand Window = {
    "cerevane-window",
    "Cerevane in a desktop window, dot for dot as the VGA showed it: seven guided\n"
    "exercises behind a menu, after its splash picture, the file kfxdata.qwt of\n"
    "the folder it runs in.\n",
    "F1 returns to the menu.\n"
    "Ctrl-C or Ctrl+Pause at the menu prompt is the break, which ends the program\n"
    "at the next key. Alt+Enter switches to full screen and back; closing the\n"
    "window ends the program.\n",
};

}  // namespace

bool HostCommandLine(int argc, char** argv, int& exitCode) { return ReadCommandLine(argc, argv, Window, exitCode); }
