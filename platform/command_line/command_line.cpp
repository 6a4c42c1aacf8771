#include "platform/command_line/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cerevane_version.h"

namespace {

std::string UsageLine(const HostCommand& command) {
    return std::string("usage: ") + command.Name + " [--help | --version]\n";
}

std::string Help(const HostCommand& command) {
    return UsageLine(command) + command.Summary +
           "\n"
           "At the menu, type 1 to 7 and Enter to start a process, x and Enter to end.\n"
           "In a process the space bar shows the next screen.\n" +
           command.Keys +
           "\n"
           "  -h, --help  print this text\n"
           "  --version   print the version\n"
           "\n"
           "The manual: man " + command.Name + "\n";
}

// Standard output may be a closed pipe or a full disk: say so, as a
// command whose output was lost must not end as if it had printed.
int Print(const HostCommand& command, const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return CommandLineDone;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", command.Name,
                 errno ? std::strerror(errno) : "write error");
    return CommandLineFailed;
}

}  // namespace

bool ReadCommandLine(int argc, char** argv, const HostCommand& command, int& exitCode) {
    if (argc <= 1) return true;
    const std::string argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
        exitCode = Print(command, Help(command));
    } else if (argc == 2 && argument == "--version") {
        exitCode = Print(command, std::string(command.Name) + " " + CEREVANE_VERSION + "\n");
    } else {
        std::fputs(UsageLine(command).c_str(), stderr);
        exitCode = CommandLineUsage;
    }
    return false;
}
