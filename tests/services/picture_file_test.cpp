// The picture file as the file system hands it over: whatever stands
// under the name kfxdata.qwt, the program ends the way a person expects
// (the access error, or the splash status), never waits for ever, and
// changes nothing on disk but the empty file it creates for a missing one.
// The whole program runs in process under the scripted host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

enum class Outcome { AccessError = 1, QuietEnd, Menu, Other, Killed };

const char* const AccessErrorRow = "Path/File access error in module CRVANE   at address 0000:004B";

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
    static const char* const names[] = {"", "access error", "quiet end", "menu", "other", "killed"};
    return out << names[static_cast<int>(outcome)];
}

// What the person at the screen sees: the program is given one key, which
// the fatal error's common ending waits for.
Outcome ObservedOutcome() {
    const RunResult run = RunWithScript({Typed("k")});
    const std::vector<std::string> rows = Rows();
    if (run.Ended && std::find(rows.begin(), rows.end(), AccessErrorRow) != rows.end()) return Outcome::AccessError;
    const bool blank = std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return r.empty(); });
    if (run.Ended && ScriptedBurstsLeft() == 1 && Display.Mode == 0 && blank) return Outcome::QuietEnd;
    if (Display.Mode == 12 && Row(0) == "Thank you for using Cerevane - by Tavisham.") return Outcome::Menu;
    return Outcome::Other;
}

// Gives up root's right to open any file, so that an unreadable file is
// unreadable in the test too.
void DropPrivileges() {
    if (geteuid() != 0) return;
    const gid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
}

struct Observed {
    Outcome Seen = Outcome::Killed;
    std::string Report;   // the line said after the program, without "kfxdata.qwt in FOLDER"
};

// The program runs in a child process: an open() that waits for ever only
// costs the child, which the alarm ends. The child hands the line said
// about the end back through a pipe.
Observed RunInChild(bool unprivileged) {
    int words[2];
    if (pipe(words) != 0) return {};
    const std::string where = "kfxdata.qwt in " + fs::current_path().string();
    const pid_t pid = fork();
    if (pid == 0) {
        close(words[0]);
        alarm(10);
        if (unprivileged) DropPrivileges();
        const Outcome outcome = ObservedOutcome();
        std::string report = EndReport();
        if (report.compare(0, where.size(), where) == 0) report.erase(0, where.size());
        if (write(words[1], report.data(), report.size()) < 0) _exit(static_cast<int>(Outcome::Other));
        _exit(static_cast<int>(outcome));
    }
    close(words[1]);
    Observed observed;
    char chunk[256];
    for (ssize_t n; (n = read(words[0], chunk, sizeof chunk)) > 0;) observed.Report.append(chunk, static_cast<size_t>(n));
    close(words[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) observed.Seen = static_cast<Outcome>(WEXITSTATUS(status));
    return observed;
}

// Every entry of the directory, by name: its type, size and link target.
std::map<std::string, std::string> Listing() {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const fs::file_status st = entry.symlink_status();
        std::string what = std::to_string(static_cast<int>(st.type()));
        if (fs::is_symlink(st)) what += " -> " + fs::read_symlink(entry.path()).string();
        if (fs::is_regular_file(st)) what += " size " + std::to_string(fs::file_size(entry.path()));
        entries[entry.path().filename().string()] = what;
    }
    return entries;
}

struct FileCase {
    const char* Name;
    std::function<void()> Make;   // puts something under the name kfxdata.qwt
    Outcome Expected;
    const char* Report;           // said after the program, after "kfxdata.qwt in FOLDER"
    bool Unprivileged = false;
    mode_t FolderMode = 0755;     // the unprivileged child's right to the folder
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

class PictureFileOnDisk : public ::testing::TestWithParam<FileCase> {};

void Symlink(const char* target) { ASSERT_EQ(symlink(target, "kfxdata.qwt"), 0); }

TEST_P(PictureFileOnDisk, EndsAsExpectedAndChangesNothing) {
    const FileCase& c = GetParam();
    TempDirectory dir;
    c.Make();
    // The unprivileged child must be able to look into the directory.
    if (c.Unprivileged) {
        ASSERT_EQ(chmod(dir.Path().c_str(), c.FolderMode), 0);
    }
    const auto before = Listing();
    const Observed observed = RunInChild(c.Unprivileged);
    EXPECT_EQ(observed.Seen, c.Expected);
    EXPECT_EQ(observed.Report, c.Report);
    EXPECT_EQ(Listing(), before);
}

const FileCase FileCases[] = {
    {"Fifo", [] { ASSERT_EQ(mkfifo("kfxdata.qwt", 0644), 0); }, Outcome::AccessError, " is not a regular file"},
    {"Directory", [] { ASSERT_EQ(mkdir("kfxdata.qwt", 0755), 0); }, Outcome::AccessError,
     " is a directory, not a file"},
    {"CharacterDevice", [] { Symlink("/dev/null"); }, Outcome::AccessError, " is not a regular file"},
    {"DanglingSymlink", [] { Symlink("elsewhere"); }, Outcome::AccessError,
     " cannot be opened (No such file or directory)"},
    {"LoopingSymlink", [] { Symlink("kfxdata.qwt"); }, Outcome::AccessError,
     " cannot be opened (Too many levels of symbolic links)"},
    {"SymlinkToAPicture",
     [] {
         WriteTinyPicture();
         fs::rename("kfxdata.qwt", "picture.jpg");
         Symlink("picture.jpg");
     },
     Outcome::Menu, ""},
    {"UnreadableFile",
     [] {
         WriteTinyPicture();
         ASSERT_EQ(chmod("kfxdata.qwt", 0), 0);
     },
     Outcome::AccessError, " cannot be opened (Permission denied)", true},
    {"MissingInAReadOnlyFolder", [] {}, Outcome::AccessError,
     " can neither be opened nor created (Permission denied)", true, 0555},
    {"EmptyFile", [] { WriteFile("kfxdata.qwt", {}); }, Outcome::QuietEnd, " is empty; put the splash picture there"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PictureFileOnDisk, ::testing::ValuesIn(FileCases));

TEST(PictureFile, AMissingOneIsCreatedEmptyAndTheProgramEndsQuietly) {
    TempDirectory dir;
    EXPECT_EQ(RunInChild(false).Seen, Outcome::QuietEnd);
    EXPECT_EQ(Listing(), (std::map<std::string, std::string>{{"kfxdata.qwt", "1 size 0"}}));
}

// ---- a file that changes while it is read ----

std::vector<unsigned char> Counting(int n) {
    std::vector<unsigned char> bytes;
    for (int i = 1; i <= n; ++i) bytes.push_back(static_cast<unsigned char>(i));
    return bytes;
}

// Reads the whole of positions 1..n one byte at a time.
std::vector<unsigned char> ReadAll(int n) {
    std::vector<unsigned char> bytes;
    SetPosition(1);
    for (int i = 0; i < n; ++i) {
        uint8_t b = 0xEE;
        ReadBytes(&b, 1);
        bytes.push_back(b);
    }
    return bytes;
}

void Append(int count) {
    const int fd = open("kfxdata.qwt", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::vector<unsigned char> more(static_cast<size_t>(count), 0x77);
    ASSERT_EQ(write(fd, more.data(), more.size()), count);
    close(fd);
}

class ChangingFile : public ::testing::Test {
protected:
    void SetUp() override {
        ResetServices();
        WriteFile("kfxdata.qwt", Counting(64));
        OpenPictureFile("kfxdata.qwt");
    }
    void TearDown() override { CloseFile(); }
    static void BeginReading() {
        uint8_t b[4] = {};
        ReadBytes(b, 4);
    }
    TempDirectory dir_;
};

TEST_F(ChangingFile, OneThatShrinksGivesItsBytesOrZerosAndNeverCrashes) {
    BeginReading();
    ASSERT_EQ(truncate("kfxdata.qwt", 8), 0);
    const std::vector<unsigned char> read = ReadAll(64);
    for (size_t i = 0; i < 64; ++i) {
        if (i < 8) {
            EXPECT_EQ(read[i], i + 1) << "position " << i + 1;
        } else {
            EXPECT_TRUE(read[i] == i + 1 || read[i] == 0) << "position " << i + 1 << ": " << int{read[i]};
        }
    }
    EXPECT_LE(GetPosition(), 65);
}

// Grown after the open, before any read or after the first: the bytes
// beyond the size it had read as zeros, also in a read that straddles
// the end, and the position stops at the end.
TEST_F(ChangingFile, OneThatGrowsIsReadAsItWasWhenOpened) {
    for (bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "grown after the first read" : "grown before any read");
        CloseFile();
        WriteFile("kfxdata.qwt", Counting(64));
        OpenPictureFile("kfxdata.qwt");
        if (begun) BeginReading();
        Append(64);
        std::vector<unsigned char> expected = Counting(64);
        expected.resize(128, 0);
        EXPECT_EQ(ReadAll(128), expected);
        EXPECT_EQ(GetPosition(), 65);
        SetPosition(63);
        uint8_t straddling[5] = {9, 9, 9, 9, 9};
        ReadBytes(straddling, 5);
        EXPECT_EQ(std::vector<uint8_t>(straddling, straddling + 5), (std::vector<uint8_t>{63, 64, 0, 0, 0}));
        EXPECT_EQ(GetPosition(), 65);
    }
}

// A file larger than 32-bit positions reach (a sparse one of 3 GiB): its
// bytes up to the last position read as they are, those beyond as past
// its end, and the position never goes past the largest 32-bit number.
TEST(PictureFile, BytesNoPositionReachesReadAsPastTheEnd) {
    TempDirectory dir;
    const int fd = open("kfxdata.qwt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const unsigned char near[6] = {1, 2, 3, 4, 5, 6};   // positions INT32_MAX - 3 .. INT32_MAX + 2
    ASSERT_EQ(pwrite(fd, near, sizeof near, off_t{INT32_MAX} - 4), 6);
    ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
    close(fd);
    ResetServices();
    OpenPictureFile("kfxdata.qwt");
    SetPosition(INT32_MAX - 3);
    uint8_t b[5] = {9, 9, 9, 9, 9};
    ReadBytes(b, 5);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(GetPosition(), INT32_MAX);
    CloseFile();
}

}  // namespace
