/*
 * Creates a directory under /tmp and enters it; the destructor goes back before it deletes, and
 * takes errors as codes because it must not throw.
 */
#include "tests/support/temp_directory.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

TempDirectory::TempDirectory() {
    char name[] = "/tmp/cerevane-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}
