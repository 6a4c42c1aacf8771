// The command line of an executable of the program (cerevane,
// cerevane-window). The program itself takes no arguments; --help and
// --version belong to the host, as on any Linux command, and are read
// before anything starts, so that they touch no file and no screen.
#pragma once

// An option of a host's own, such as the window's --fit: set when given.
struct HostOption {
    const char* Name;   // "--fit"
    const char* Help;   // what --help says of it, one line without its end
    bool* Given;
};

// What --help tells of one executable, besides what every host shares.
struct HostCommand {
    const char* Name;       // the command, as the usage line gives it
    const char* Summary;    // what it is: lines that end in '\n'
    const char* Keys;       // the keys of this host, lines that end in '\n'
    const HostOption* Options = nullptr;   // the host's own, any of them, each at most once
    int OptionCount = 0;
};

constexpr int CommandLineDone = 0, CommandLineFailed = 1, CommandLineUsage = 2;

// With no arguments, or the host's own options alone, returns true: start
// the program. Otherwise returns false with the exit code: --help (-h) and
// --version print to standard output (CommandLineDone, or
// CommandLineFailed when that cannot be written); any other argument
// prints one usage line on standard error (CommandLineUsage).
bool ReadCommandLine(int argc, char** argv, const HostCommand& command, int& exitCode);
