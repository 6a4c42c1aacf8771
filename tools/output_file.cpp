/*
 * Carries output from a name to a finished file, with a small process-wide table of temporary
 * names so that an early end can clean up. WriteOutput runs the whole path: OpenOutput makes and
 * registers the temporary file, the bytes go through its stream, and CommitOutput or DiscardOutput
 * closes it and clears its table entry. CheckOutput is a separate step to call first, since
 * OpenOutput does not repeat its tests. Standard output takes the same path with an empty
 * Temporary, which is how the later steps know not to close, rename or unlink anything.
 */
#include "tools/output_file.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// ---- temporary files not yet renamed into place ----
// Removed when the tool ends before it commits them: by std::exit (a
// tool's error path), or by a signal that ends it (Ctrl-C, a hang-up, a
// file size limit). The handler only calls unlink, which is safe there,
// on names fixed before it can run.
constexpr int MaxPending = 4;
char PendingName[MaxPending][PATH_MAX];
// A slot's flag is set only after its name is complete, so a signal arriving in between never
// makes the handler read a half-copied name.
volatile sig_atomic_t PendingUsed[MaxPending] = {};

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

void RemovePending() {
    for (int i = 0; i < MaxPending; ++i)
        if (PendingUsed[i]) {
            unlink(PendingName[i]);
            PendingUsed[i] = 0;
        }
}

void OnEndingSignal(int sig) {
    RemovePending();
    // With the default action back, the raised signal stays blocked until this handler returns,
    // then ends the process, so the parent sees death by that signal and not a normal exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

void WatchForTheEnd() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    std::atexit(RemovePending);
    for (int sig : EndingSignals) {
        struct sigaction action {};
        struct sigaction old {};
        action.sa_handler = OnEndingSignal;
        // Blocks other signals while the handler runs, so a second ending signal cannot interrupt
        // the removal.
        sigfillset(&action.sa_mask);
        // A signal the tool was started with ignored (nohup) stays so.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
}

bool Remember(const std::string& name) {
    // A name of exactly PATH_MAX characters is refused too, as the slot also needs room for the
    // terminating zero.
    if (name.size() >= PATH_MAX) return false;
    WatchForTheEnd();
    for (int i = 0; i < MaxPending; ++i)
        if (!PendingUsed[i]) {
            std::memcpy(PendingName[i], name.c_str(), name.size() + 1);
            PendingUsed[i] = 1;
            return true;
        }
    return false;
}

void Forget(const std::string& name) {
    for (int i = 0; i < MaxPending; ++i)
        if (PendingUsed[i] && name == PendingName[i]) PendingUsed[i] = 0;
}

// ---- names ----

std::string DirectoryOf(const std::string& name) {
    // "a/b.png" gives "a", "/b.png" gives "/" and "b.png" gives ".".
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string RealPath(const std::string& name) {
    char* full = realpath(name.c_str(), nullptr);
    if (full == nullptr) return "";
    const std::string path = full;
    std::free(full);
    return path;
}

// The file a name stands for, with the symbolic links on its way
// followed: for a file that does not exist yet, its directory's.
std::string Resolved(const std::string& name) {
    std::string path = RealPath(name);
    if (!path.empty()) return path;
    // The file itself cannot be resolved, but its directory may be: if "out" links to /data,
    // "out/new.png" becomes "/data/new.png".
    const std::string directory = RealPath(DirectoryOf(name));
    if (directory.empty()) return name;
    const size_t slash = name.rfind('/');
    return directory + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const bool firstExists = stat(a.c_str(), &first) == 0, secondExists = stat(b.c_str(), &second) == 0;
    // Device and inode decide only when both exist; if just one exists they differ, and if neither
    // does the resolved paths are compared.
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return firstExists == secondExists && Resolved(a) == Resolved(b);
}

mode_t NewFileMode() {
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool IsStandardOutput(const std::string& name) { return name == "-"; }

bool NameEndsWith(const std::string& name, const char* tail) {
    const size_t n = std::strlen(tail);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != tail[i]) return false;
    return true;
}

bool CheckOutput(const std::string& name, const std::vector<std::string>& others, std::string& why) {
    if (IsStandardOutput(name)) {
        for (const std::string& other : others)
            if (IsStandardOutput(other)) {
                why = "only one output can go to standard output";
                return false;
            }
        return true;
    }
    struct stat info {};
    if (stat(name.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            why = S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
            return false;
        }
    } else if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    } else if (lstat(name.c_str(), &info) == 0) {
        why = "it is a symbolic link to nothing";
        return false;
    }
    for (const std::string& other : others)
        if (!other.empty() && !IsStandardOutput(other) && SameFile(name, other)) {
            why = "it is the same file as " + other;
            return false;
        }
    return true;
}

bool OpenOutput(const std::string& name, OutputFile& out, std::string& why) {
    out = OutputFile{};
    out.Name = name;
    if (IsStandardOutput(name)) {
        out.Stream = stdout;
        return true;
    }
    struct stat info {};
    const bool exists = stat(name.c_str(), &info) == 0;
    // Resolving the link first makes the later rename replace the file it points to, not the link
    // itself.
    out.Target = exists ? RealPath(name) : name;
    if (out.Target.empty()) {
        why = std::strerror(errno);
        return false;
    }
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // mkstemp fills in the six X's in place.
    std::string temporary = DirectoryOf(out.Target) + "/.cerevane-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool remembered = Remember(temporary);
    // mkstemp creates the file readable by its owner alone, so the final permissions are set here,
    // before any contents are written.
    if (!remembered || fchmod(fd, exists ? info.st_mode & 07777 : NewFileMode()) != 0 ||
        (out.Stream = fdopen(fd, "wb")) == nullptr) {
        // The reason is taken before close and unlink, which may change errno.
        why = remembered ? std::strerror(errno) : "cannot keep track of its temporary file";
        close(fd);
        unlink(temporary.c_str());
        Forget(temporary);
        return false;
    }
    out.Temporary = temporary;
    return true;
}

bool CommitOutput(OutputFile& out, std::string& why) {
    if (out.Stream == nullptr) {
        why = "it was not opened";
        return false;
    }
    // Cleared so that an old error is not reported as this one; if a failure leaves errno at zero,
    // EIO stands in.
    errno = 0;
    bool written = std::fflush(out.Stream) == 0 && std::ferror(out.Stream) == 0;
    int error = errno;
    if (out.Temporary.empty()) {   // standard output stays open
        out.Stream = nullptr;
        if (!written) why = std::strerror(error ? error : EIO);
        return written;
    }
    // fclose runs even after a failed flush, to release the descriptor, but the first error is the
    // one kept.
    if (std::fclose(out.Stream) != 0 && written) {
        written = false;
        error = errno;
    }
    out.Stream = nullptr;
    if (written && rename(out.Temporary.c_str(), out.Target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(out.Temporary.c_str());
        why = std::strerror(error ? error : EIO);
    }
    // The entry is cleared only after the rename or unlink, so a signal before that still removes
    // the file.
    Forget(out.Temporary);
    out.Temporary.clear();
    return written;
}

void DiscardOutput(OutputFile& out) {
    if (out.Stream != nullptr && !out.Temporary.empty()) std::fclose(out.Stream);
    out.Stream = nullptr;
    if (out.Temporary.empty()) return;
    unlink(out.Temporary.c_str());
    Forget(out.Temporary);
    out.Temporary.clear();
}

bool WriteOutput(const std::string& name, const std::vector<uint8_t>& bytes, std::string& why) {
    OutputFile out;
    if (!OpenOutput(name, out, why)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.Stream) != bytes.size()) {
        why = std::strerror(errno ? errno : EIO);
        DiscardOutput(out);
        return false;
    }
    return CommitOutput(out, why);
}
