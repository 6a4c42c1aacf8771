// The picture file: a read-only byte stream with a 1-based position.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/internal.h"
#include "services/services.h"

namespace {

std::FILE* File = nullptr;
int64_t FileSize = 0;
int64_t Position = 1;        // of the next byte to read
int64_t StreamPosition = 1;  // of the next byte the stream gives; 0 when unknown

// The file is read a chunk at a time; Chunk holds the bytes from position
// ChunkStart on, ChunkLength of them.
constexpr int32_t ChunkSize = 64 * 1024;
uint8_t Chunk[ChunkSize];
int64_t ChunkStart = 1;
int32_t ChunkLength = 0;
bool Created = false;      // the last open created the file
PictureFileRefusal Refusal = PictureFileRefusal::None;
int RefusalError = 0;
bool RefusedDirectory = false;

// The fatal error, with what the system said, kept for the words a person
// reads once the program has ended.
[[noreturn]] void AccessError(PictureFileRefusal refusal, int error) {
    Refusal = refusal;
    RefusalError = error;
    FatalError(FatalErrorKind::PathFileAccessError);
}

[[noreturn]] void NotAFileError(const struct stat& st) {
    RefusedDirectory = S_ISDIR(st.st_mode);
    AccessError(PictureFileRefusal::NotAFile, 0);
}

// Positions are 32-bit: the bytes of a larger file that no position can
// reach (the next position included) read as past its end.
constexpr int64_t ReachableSize = INT32_MAX - 1;

// Makes the chunk hold the byte at Position, if the file has it; false
// when it does not (past the end, a closed file, a read error).
bool LoadChunk() {
    if (Position >= ChunkStart && Position < ChunkStart + ChunkLength) return true;
    ChunkLength = 0;
    if (File == nullptr || Position > FileSize) return false;
    if (StreamPosition != Position) {
        if (fseeko(File, static_cast<off_t>(Position - 1), SEEK_SET) != 0) return false;
        StreamPosition = Position;
    }
    // The file is read as it was when it was opened: what it has gained
    // since is past its end. It may also have shrunk: what is not there
    // reads as zeros, as past the end.
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(ChunkSize, FileSize - Position + 1));
    const size_t got = std::fread(Chunk, 1, wanted, File);
    if (got == 0) {
        StreamPosition = 0;
        return false;
    }
    StreamPosition = Position + static_cast<int64_t>(got);
    ChunkStart = Position;
    ChunkLength = static_cast<int32_t>(got);
    return true;
}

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
    if (stat(name.c_str(), &st) == 0 && !IsRegularFile(st)) NotAFileError(st);
    return open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A missing file is created empty and left in place. O_EXCL creates
// nothing through a symbolic link: a dangling one stays an access error.
// True when this call created it.
bool CreateEmpty(const std::string& name) {
    const int created = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created < 0 && errno != EEXIST) AccessError(PictureFileRefusal::CannotCreate, errno);
    if (created < 0) return false;
    close(created);
    return true;
}

}  // namespace

void OpenPictureFile(const std::string& name, MissingPictureFile missing) {
    CloseFile();
    Created = false;
    Refusal = PictureFileRefusal::None;
    RefusalError = 0;
    RefusedDirectory = false;
    int fd = OpenExisting(name);
    if (fd < 0 && errno == ENOENT && missing == MissingPictureFile::Created) {
        Created = CreateEmpty(name);
        fd = OpenExisting(name);
    }
    if (fd < 0) AccessError(PictureFileRefusal::CannotOpen, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        AccessError(PictureFileRefusal::CannotOpen, error);
    }
    if (!IsRegularFile(st)) {
        close(fd);
        NotAFileError(st);
    }
    File = fdopen(fd, "rb");
    if (File == nullptr) {
        const int error = errno;
        close(fd);
        AccessError(PictureFileRefusal::CannotOpen, error);
    }
    FileSize = std::min<int64_t>(st.st_size, ReachableSize);
    Position = 1;
    StreamPosition = 1;
    ChunkLength = 0;
}

void ReadBytes(uint8_t* field, int count) { ReadBytesUpTo(field, count); }

int32_t ReadBytesUpTo(uint8_t* field, int32_t count) {
    int32_t done = 0;
    while (done < count && Position <= FileSize && LoadChunk()) {
        const int64_t offset = Position - ChunkStart;
        const int32_t run = static_cast<int32_t>(std::min<int64_t>(count - done, ChunkLength - offset));
        std::memcpy(field + done, Chunk + offset, static_cast<size_t>(run));
        done += run;
        Position += run;   // only bytes that were there advance the position
    }
    std::memset(field + done, 0, static_cast<size_t>(count - done));
    return done;
}

PictureFileFacts LastPictureFileFacts() { return {Created, FileSize, Refusal, RefusalError, RefusedDirectory}; }

int32_t GetPosition() { return static_cast<int32_t>(Position); }

void SetPosition(int32_t position) {
    if (position < 1) FatalError(FatalErrorKind::BadRecordNumber);
    Position = position;   // the stream seeks there when the chunk lacks it
}

void CloseFile() {
    if (File != nullptr) std::fclose(File);
    File = nullptr;
    ChunkLength = 0;
}

void ResetPictureFile() {
    CloseFile();
    Created = false;
    Refusal = PictureFileRefusal::None;
    RefusalError = 0;
    RefusedDirectory = false;
    FileSize = 0;
    Position = 1;
    StreamPosition = 1;
}
