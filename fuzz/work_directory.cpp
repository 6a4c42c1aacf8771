/*
 * Keeps one private temporary directory for the whole process and makes it the current directory
 * for as long as an InWorkDirectory object lives; failing to create or enter it aborts.
 */
#include "fuzz/work_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct WorkDirectory {
    std::string Path;
    WorkDirectory() {
        std::string name = (std::filesystem::temp_directory_path() / "cerevane-fuzz-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs a writable buffer, and Path is
        // taken only afterwards.
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("cerevane fuzz: mkdtemp");
            std::abort();
        }
        Path = name;
    }
    ~WorkDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

}  // namespace

InWorkDirectory::InWorkDirectory() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    static const WorkDirectory directory;
    if (previous_ < 0 || chdir(directory.Path.c_str()) != 0) {
        std::perror("cerevane fuzz: the work directory");
        std::abort();
    }
}

InWorkDirectory::~InWorkDirectory() {
    if (fchdir(previous_) != 0) std::perror("cerevane fuzz: back from the work directory");
    close(previous_);
}
