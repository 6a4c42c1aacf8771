// How the command-line tools write what they make. "-" is standard
// output. Any other name is written to a new temporary file beside it
// (beside the file a symbolic link names) and renamed over it only once
// complete, so that a failed or interrupted run leaves the old file as
// it was and no half-written one. An output must be a regular file or
// nothing yet (a FIFO with no reader would hold the tool for ever, a
// device is no file to replace), and must not be a file the tool reads:
// compared by device and inode, so that another name for the input (a
// hard or symbolic link) is found too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

bool IsStandardOutput(const std::string& name);
// Whether the name ends in `tail` (lower case), in any case: ".png".
bool NameEndsWith(const std::string& name, const char* tail);

// False, with the reason, when `name` cannot be written as an output or
// is one of `others` (the inputs, and any other output of the same run);
// an other that does not exist yet counts by its path.
bool CheckOutput(const std::string& name, const std::vector<std::string>& others, std::string& why);

struct OutputFile {
    std::string Name;        // as given
    std::string Target;      // the file replaced: Name with symbolic links followed
    std::string Temporary;   // where the contents go until CommitOutput
    std::FILE* Stream = nullptr;
};

// Standard output, or a new temporary file beside the target, for
// writing through Stream. False, with the reason, when it cannot be made.
bool OpenOutput(const std::string& name, OutputFile& out, std::string& why);
// Everything written: the temporary file takes the target's place (the
// target's permissions, or those a new file gets). False, with the
// reason, when anything failed; nothing is left beside the target then.
bool CommitOutput(OutputFile& out, std::string& why);
// Drops what was written; the target stays as it was.
void DiscardOutput(OutputFile& out);

// The whole contents at once: open, write, commit.
bool WriteOutput(const std::string& name, const std::vector<uint8_t>& bytes, std::string& why);
