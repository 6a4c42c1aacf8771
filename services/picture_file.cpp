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
bool Created = false;

[[noreturn]] void AccessError() { FatalError(FatalErrorKind::PathFileAccessError); }

}  // namespace

void OpenPictureFile(const std::string& name) {
    CloseFile();
    Created = false;
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // A missing file is created empty and left in place.
        const int created = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (created < 0 && errno != EEXIST) AccessError();
        if (created >= 0) close(created);
        Created = created >= 0;
        fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) AccessError();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

PictureFileFacts LastPictureFileFacts() { return {Created, FileSize}; }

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
    Created = false;
    FileSize = 0;
    Position = 1;
    StreamAtPosition = true;
}
