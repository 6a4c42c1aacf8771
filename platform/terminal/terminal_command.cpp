// What `cerevane --help` says: the terminal host's own keys.
#include "platform/command_line/command_line.h"
#include "services/host.h"

namespace {

// Adjacent literals join, so these lines fill three fields; a comma added inside a paragraph would
// shift the text after it into the next field.
constexpr HostCommand Terminal = {
    "cerevane",
    "Cerevane in this terminal: seven guided exercises behind a menu, after its\n"
    "splash picture, the file kfxdata.qwt of the folder it runs in.\n",
    "F1, or Esc then 1, or Alt+1, returns to the menu (the bottom row says so).\n"
    "Ctrl-C at the menu prompt is the break, which ends the program at the next key.\n"
    "Ctrl-Z suspends it; fg brings it back.\n",
};

}  // namespace

// Adds only this host's text; the result and exitCode are whatever ReadCommandLine gives.
bool HostCommandLine(int argc, char** argv, int& exitCode) { return ReadCommandLine(argc, argv, Terminal, exitCode); }
