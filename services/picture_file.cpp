// The picture file: a read-only byte stream with a 1-based position.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/internal.h"
#include "services/services.h"

namespace {

std::FILE* File = nullptr;
int64_t FileSize = 0;
int64_t Position = 1;        // of the next byte to read
bool StreamAtPosition = true;  // the stream's offset is Position - 1

[[noreturn]] void AccessError() { FatalError(FatalErrorKind::PathFileAccessError); }

// Only a regular file has a size and a read position that can be set.
// Anything else under the name (a directory, a FIFO, a device) is refused
// before it is opened: opening a FIFO would wait for a writer for ever,
// and opening a device can act on it.
bool IsRegularFile(const struct stat& st) { return S_ISREG(st.st_mode); }

// Opens an existing name read only. O_NONBLOCK keeps open() from waiting
// should the name have become a FIFO since it was looked at; the
// descriptor is checked again after the open for the same reason.
int OpenExisting(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 && !IsRegularFile(st)) AccessError();
    return open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A missing file is created empty and left in place. O_EXCL creates
// nothing through a symbolic link: a dangling one stays an access error.
void CreateEmpty(const std::string& name) {
    const int created = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created < 0 && errno != EEXIST) AccessError();
    if (created >= 0) close(created);
}

}  // namespace

void OpenPictureFile(const std::string& name) {
    CloseFile();
    int fd = OpenExisting(name);
    if (fd < 0 && errno == ENOENT) {
        CreateEmpty(name);
        fd = OpenExisting(name);
    }
    if (fd < 0) AccessError();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsRegularFile(st)) {
        close(fd);
        AccessError();
    }
    File = fdopen(fd, "rb");
    if (File == nullptr) {
        close(fd);
        AccessError();
    }
    FileSize = st.st_size;
    Position = 1;
    StreamAtPosition = true;
}

void ReadBytes(uint8_t* field, int count) {
    for (int i = 0; i < count; ++i) {
        field[i] = 0;
        if (File == nullptr || Position > FileSize) continue;
        if (!StreamAtPosition) {
            if (fseeko(File, static_cast<off_t>(Position - 1), SEEK_SET) != 0) continue;
            StreamAtPosition = true;
        }
        const int c = std::getc(File);
        if (c == EOF) {
            StreamAtPosition = false;
            continue;
        }
        field[i] = static_cast<uint8_t>(c);
        ++Position;   // only bytes that were there advance the position
    }
}

int32_t GetPosition() { return static_cast<int32_t>(Position); }

void SetPosition(int32_t position) {
    if (position < 1) FatalError(FatalErrorKind::BadRecordNumber);
    if (position != Position) {
        Position = position;
        StreamAtPosition = false;
    }
}

void CloseFile() {
    if (File != nullptr) std::fclose(File);
    File = nullptr;
}

void ResetPictureFile() {
    CloseFile();
    FileSize = 0;
    Position = 1;
    StreamAtPosition = true;
}
