/*
 * Decides from the arguments whether a host starts or ends at once with an exit code.
 * ReadCommandLine looks first for a lone help or version request, then leaves the arguments to
 * TakeOptions, and what that refuses ends in a usage line. The usage line, the help text and the
 * accepted options come from the same HostCommand table, so they stay in step.
 */
#include "platform/command_line/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cerevane_version.h"

namespace {

std::string UsageLine(const HostCommand& command) {
    std::string options;
    for (int i = 0; i < command.OptionCount; ++i) options += std::string(" [") + command.Options[i].Name + "]";
    return std::string("usage: ") + command.Name + options +
           (options.empty() ? " [--help | --version]\n" : " | --help | --version\n");
}

// The options, the host's own first, each with what it does, in one
// column.
std::string OptionsHelp(const HostCommand& command) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (int i = 0; i < command.OptionCount; ++i) lines.emplace_back(command.Options[i].Name, command.Options[i].Help);
    lines.emplace_back("-h, --help", "print this text");
    lines.emplace_back("--version", "print the version");
    size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.first.size());
    std::string help;
    // Pads each name to the longest one plus two spaces: with "-h, --help" (10 characters) as the
    // longest, "--version" (9) gets 3.
    for (const auto& [name, what] : lines) help += "  " + name + std::string(width + 2 - name.size(), ' ') + what + "\n";
    return help;
}

// The host's own options, each at most once; false at any other argument.
bool TakeOptions(int argc, char** argv, const HostCommand& command) {
    std::vector<bool> seen(static_cast<size_t>(command.OptionCount), false);
    for (int a = 1; a < argc; ++a) {
        int found = -1;
        for (int i = 0; i < command.OptionCount; ++i)
            if (std::strcmp(argv[a], command.Options[i].Name) == 0) found = i;
        // The test for -1 comes first, as it must not become an index into seen.
        if (found < 0 || seen[static_cast<size_t>(found)]) return false;
        seen[static_cast<size_t>(found)] = true;
    }
    // Reached only when every argument was accepted, so a refused command line leaves the host's
    // flags as they were. Options not given are set to false here.
    for (int i = 0; i < command.OptionCount; ++i) *command.Options[i].Given = seen[static_cast<size_t>(i)];
    return true;
}

std::string Help(const HostCommand& command) {
    return UsageLine(command) + command.Summary +
           "\n"
           "At the menu, type 1 to 7 and Enter to start a process, x and Enter to end.\n"
           "In a process the space bar shows the next screen.\n" +
           command.Keys +
           "\n" + OptionsHelp(command) +
           "\n"
           "The manual: man " + command.Name + "\n";
}

// Standard output may be a closed pipe or a full disk: say so, as a
// command whose output was lost must not end as if it had printed.
int Print(const HostCommand& command, const std::string& text) {
    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    // fputs may do no more than fill the buffer; a full disk can first show at the flush.
    if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return CommandLineDone;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", command.Name,
                 errno ? std::strerror(errno) : "write error");
    return CommandLineFailed;
}

}  // namespace

bool ReadCommandLine(int argc, char** argv, const HostCommand& command, int& exitCode) {
    // exitCode is not written when the result is true, so the caller may read it only after false.
    if (argc <= 1) return true;
    const std::string argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
        exitCode = Print(command, Help(command));
    } else if (argc == 2 && argument == "--version") {
        exitCode = Print(command, std::string(command.Name) + " " + CEREVANE_VERSION + "\n");
    } else if (TakeOptions(argc, argv, command)) {
        // A help request beside another argument also goes through TakeOptions, which refuses it
        // unless the host's own table lists that name.
        return true;
    } else {
        std::fputs(UsageLine(command).c_str(), stderr);
        exitCode = CommandLineUsage;
    }
    return false;
}
