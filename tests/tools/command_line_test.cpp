// The command-line tools as a user runs them: cerevane-splash on good and
// bad pictures, its output files and exit codes; cerevane-make-splash and
// the picture shipped as kfxdata.qwt; how every tool writes its outputs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/block.h"
#include "tests/support/harness.h"
#include "tests/tools/reference.h"

namespace {

// What one run of a tool left behind. A default ToolRun, with ExitCode -1 and Signal 0, is also
// what RunTool returns when it cannot set up its scratch directory; a tool that ended by itself
// has a code of 0 or more, and one ended by a signal has Signal above 0.
struct ToolRun {
    int ExitCode = -1;   // -1 when a signal ended the tool
    int Signal = 0;
    double Seconds = 0;
    std::string Out, Err;
    std::set<std::string> TemporaryFilesLeft;   // in the tool's TMPDIR after it ended
};

// Limits a tool runs under: files it may write up to FileSize bytes
// (0: no limit), and what a write past that does.
struct RunLimits {
    rlim_t FileSize = 0;
    bool IgnoreFileSizeSignal = false;   // the write fails (EFBIG) instead of SIGXFSZ ending the tool
};

// A tool that hangs is ended by SIGALRM after this many seconds (an
// alarm set before exec stays set in the new program).
constexpr unsigned ToolAlarmSeconds = 20;

// The bytes come back unchanged, zeros included, so this serves for pictures as well as for text.
// A missing file reads as an empty string.
std::string ReadText(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadBinaryFile(name);
    return std::string(bytes.begin(), bytes.end());
}

// Lists one level only and includes names that begin with a dot, so a hidden temporary file shows
// up in the comparisons. A directory that cannot be opened gives an empty set.
std::set<std::string> DirectoryEntries(const std::string& path) {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Runs a tool (its command: the program and any arguments in front) in
// the current directory, capturing what it prints, with a TMPDIR of its own.
ToolRun RunTool(const std::vector<std::string>& command, const std::vector<std::string>& args, RunLimits limits = {}) {
    char scratch[] = "/tmp/cerevane-tool-run-XXXXXX";
    if (!mkdtemp(scratch)) return {};
    // The output goes to files and not to pipes: the parent only waits, and a tool that filled a
    // pipe nobody reads would block. Both files lie beside the TMPDIR, not in it, so they don't
    // count as temporary files left over.
    const std::string out = std::string(scratch) + "/out", err = std::string(scratch) + "/err";
    const std::string tmp = std::string(scratch) + "/tmp";
    if (mkdir(tmp.c_str(), 0700) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // From here to execv the child must leave by _exit: a plain exit would run the test process's
    // exit handlers and flush its copied stdio buffers a second time.
    if (child == 0) {
        // Set in the child alone, so the test process keeps its own TMPDIR.
        setenv("TMPDIR", tmp.c_str(), 1);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
        // The soft and the hard limit are the same, so the tool can't simply raise the soft one
        // again. The limit holds for each file the tool writes, its captured output included.
        const struct rlimit size {limits.FileSize, limits.FileSize};
        if (limits.FileSize > 0 && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
        // An ignored signal stays ignored across exec. The default is set explicitly too, in case
        // the test process itself was started with SIGXFSZ ignored.
        signal(SIGXFSZ, limits.IgnoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        alarm(ToolAlarmSeconds);
        // The pointers refer to the strings in command and args, which live until exec replaces
        // the process. execv does not search PATH, so command must begin with the path of a
        // program, and the array must end with a null pointer.
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed; the parent then sees exit code 127.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    // Includes the time to fork and to start the program, so it suits coarse limits only.
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.Out = ReadText(out);
    run.Err = ReadText(err);
    // Has to be read before the cleanup below removes the scratch directory with the TMPDIR in it.
    run.TemporaryFilesLeft = DirectoryEntries(tmp);
    const std::string cleanup = "rm -rf '" + std::string(scratch) + "'";
    if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << scratch;
    return run;
}

// The native tool, or with CEREVANE_SPLASH_RUNNER its WebAssembly build
// run by node: the same tests hold for both.
ToolRun Splash(const std::vector<std::string>& args, RunLimits limits = {}) {
#ifdef CEREVANE_SPLASH_RUNNER
    // The runner is the program that is executed, and the tool is its first argument; the tool's
    // own arguments follow in the same order as in a native run.
    return RunTool({CEREVANE_SPLASH_RUNNER, CEREVANE_SPLASH_TOOL}, args, limits);
#else
    return RunTool({CEREVANE_SPLASH_TOOL}, args, limits);
#endif
}

bool Exists(const std::string& name) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is missing still counts as
    // existing.
    return lstat(name.c_str(), &info) == 0;
}

// The --samples file: its first line and its rows of integers.
struct SamplesFile {
    int Width = -1, Height = -1;
    std::vector<std::vector<int>> Rows;
    bool WellFormed = false;   // single spaces, one line per row, nothing else
};

// Reads the numbers of each line, writes them out again with single spaces and compares the result
// with the line. So \"1  2\" fails, because it comes back as \"1 2\", and so do a leading zero or
// a blank at the end. On the first mismatch the file is returned as read so far, with WellFormed
// still false. \"0 0\" alone on its line is well formed: no rows are expected and none are found.
SamplesFile ParseSamples(const std::string& text) {
    SamplesFile file;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The order of the two tests matters: once there is a line, the text is not empty and back()
    // may be called. The last line must end in a newline as well, which getline alone would not
    // tell.
    if (lines.empty() || text.back() != '\n') return file;
    std::istringstream head(lines[0]);
    head >> file.Width >> file.Height;
    if (lines[0] != std::to_string(file.Width) + " " + std::to_string(file.Height)) return file;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<int> row;
        std::istringstream values(lines[i]);
        std::string rebuilt;
        for (int v; values >> v;) {
            rebuilt += (row.empty() ? "" : " ") + std::to_string(v);
            row.push_back(v);
        }
        // A line of correct form is still refused when it has more or fewer numbers than the width
        // in the first line.
        if (rebuilt != lines[i] || int(row.size()) != file.Width) return file;
        file.Rows.push_back(row);
    }
    file.WellFormed = int(file.Rows.size()) == file.Height;
    return file;
}

// The whole first line of the report on a complete picture; the tests add the line with the size
// to it and compare exactly, so a change of wording in the tool has to be made here too.
const std::string Status0 = "status 0: the picture was read and shown in full and the EOI marker follows the scan data\n";

class SplashTool : public ::testing::Test {
protected:
    TempDirectory directory_;   // the user's folder: the tool must leave it as it was
    // Returns the name it was given, so that a call can stand directly in a tool's argument list.
    std::string Picture(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFile(name, bytes);
        return name;
    }
};

TEST_F(SplashTool, GoodPictureReportsSizeBlocksAndWritesItsFiles) {
    const std::vector<uint8_t> bytes = EncodedPicture(100, 50, Content::Rings, 90);
    const std::string picture = Picture("rings.jpg", bytes);
    const ToolRun run = Splash({"--samples", "s.txt", "--screen", "screen.pgm", picture});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Parts of blocks count as whole ones: 100 / 8 rounds up to 13 and 50 / 8 to 7, which makes 13
    // x 7 = 91 blocks and a drawn area of 104 x 56.
    EXPECT_EQ(run.Out, Status0 + "size 100x50, 91 blocks\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"rings.jpg", "s.txt", "screen.pgm"}));
    EXPECT_TRUE(run.TemporaryFilesLeft.empty());
    EXPECT_EQ(ReadBinaryFile(picture), bytes);

    // Samples: the drawn area of 13 x 7 blocks, unclamped, near libjpeg's.
    const SamplesFile samples = ParseSamples(ReadText("s.txt"));
    ASSERT_TRUE(samples.WellFormed);
    ASSERT_EQ(samples.Width, 104);
    ASSERT_EQ(samples.Height, 56);
    const RawImage reference = DecodeWithLibjpeg(bytes);
    int worst = 0;
    // Only the 100 x 50 pixels of the picture are compared, since the padding up to 104 x 56 has
    // no counterpart in the reference, whose rows are 100 long. The tool's samples may lie outside
    // 0..255, so they are clamped first; the difference of 2 leaves room for two inverse DCTs that
    // round differently.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            worst = std::max(worst, std::abs(std::clamp(samples.Rows[size_t(y)][size_t(x)], 0, 255) -
                                             reference.Samples[size_t(y * 100 + x)]));
    EXPECT_LE(worst, 2);

    // Screen: P5, maxval 63; each drawn pixel shows its sample / 4,
    // limited to 0..63; the rest of the screen is black.
    const std::string pgm = ReadText("screen.pgm");
    const std::string header = "P5\n320 200\n63\n";
    ASSERT_EQ(pgm.size(), header.size() + 320 * 200);
    ASSERT_EQ(pgm.substr(0, header.size()), header);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int level = static_cast<uint8_t>(pgm[header.size() + size_t(y * 320 + x)]);
            // The padding is drawn too, hence 104 x 56 and not 100 x 50. A sample of 255 gives 63;
            // 300 gives 75, limited to 63; -5 gives -1, limited to 0.
            const int expected = x < 104 && y < 56 ? std::clamp(samples.Rows[size_t(y)][size_t(x)] / 4, 0, 63) : 0;
            if (level != expected) {
                // Stops at the first wrong pixel, as a shifted picture could otherwise report up
                // to 64,000 failures.
                ADD_FAILURE() << "screen (" << x << ", " << y << "): " << level << ", expected " << expected;
                return;
            }
        }
    }
}

TEST_F(SplashTool, PngShowsEachLevelScaledTo255) {
    const std::string picture = Picture("edges.jpg", EncodedPicture(320, 200, Content::Edges, 90));
    // The same picture is written as PGM first, because that file holds the levels 0..63 that the
    // PNG's greys are checked against.
    ASSERT_EQ(Splash({"--screen", "screen.pgm", picture}).ExitCode, 0);
    const ToolRun run = Splash({"--screen", "screen.png", picture});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call. Beginning the read fills in the width and height; the format is set after that
    // and before the read is finished, to get one grey byte per pixel.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, "screen.png")) << image.message;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(320 * 200);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 320, nullptr)) << image.message;

    const std::string pgm = ReadText("screen.pgm");
    const size_t header = std::string("P5\n320 200\n63\n").size();
    std::set<int> levels;
    for (size_t i = 0; i < grey.size(); ++i) {
        const int level = static_cast<uint8_t>(pgm[header + i]);
        levels.insert(level);
        // This is level * 255 / 63 rounded to the nearest whole number, in integers: doubling both
        // sides gives the divisor 126, and adding 63 is adding a half. Level 32 is 129.52 and
        // gives (16320 + 63) / 126 = 130; level 63 gives 255.
        ASSERT_EQ(grey[i], (level * 255 * 2 + 63) / 126) << "pixel " << i;
    }
    // Level 0 becomes 0 under any scale, so a black picture would pass the loop above without
    // proving anything. Both ends of the range have to occur.
    EXPECT_TRUE(levels.count(0) && levels.count(63)) << "the picture should reach black and white";
}

// Name does two jobs: StagePicture builds the picture from it, and it becomes the end of the
// test's name, where GoogleTest allows only letters, digits and underscores.
struct StageCase {
    const char* Name;
    int Status;
    const char* SizeLine;   // "" when no frame header was read
};

// GoogleTest finds this function by its name and argument type. Without it, a case would be
// printed as the raw bytes of the struct, with pointers in them that can change from run to run.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.Name; }

// Each picture is a good one changed at one stage.
std::vector<uint8_t> StagePicture(const std::string& name) {
    const std::vector<uint8_t> good = EncodedPicture(100, 50, Content::Gradient, 90);
    if (name == "empty_file") return {};
    if (name == "comment_before_jfif") {
        // The comment goes in directly after the two bytes of SOI. Its length field of 4 covers
        // itself and the two letters, so the stream stays well formed and only the order of the
        // segments is unusual.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + 2);
        bytes.insert(bytes.end(), {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});
        bytes.insert(bytes.end(), good.begin() + 2, good.end());
        return bytes;
    }
    if (name == "colour_picture") {
        // An image of one component, 192 wide, is relabelled as 64 pixels of three components: 192
        // x 48 and 64 x 48 x 3 are both 9216 samples, so the data needs no change.
        RawImage colour = SyntheticImage(64 * 3, 48, Content::Rings);
        colour.Width = 64;
        colour.Components = 3;
        return EncodeJfif(colour, 90);
    }
    // The last two bytes are the EOI marker; the scan data before it stays complete.
    if (name == "no_eoi") return std::vector<uint8_t>(good.begin(), good.end() - 2);
    if (name == "cut_inside_the_data") return std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2));
    return good;
}

class SplashToolStage : public ::testing::TestWithParam<StageCase> {
protected:
    TempDirectory directory_;
};

TEST_P(SplashToolStage, ReportsStatusExitsOneAndWritesFiles) {
    const StageCase& c = GetParam();
    WriteFile("picture", StagePicture(c.Name));
    const ToolRun run = Splash({"--samples", "s.txt", "--screen", "screen.pgm", "picture"});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    // Nine characters are \"status \", one digit and the colon, so this comparison works for
    // statuses of a single digit.
    EXPECT_EQ(run.Out.substr(0, 9), "status " + std::to_string(c.Status) + ":");
    const size_t firstLineEnd = run.Out.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_EQ(run.Out.substr(firstLineEnd + 1), c.SizeLine);

    const SamplesFile samples = ParseSamples(ReadText("s.txt"));
    ASSERT_TRUE(samples.WellFormed);
    // With status 8 the picture has been decoded and drawn and just the check for EOI fails, so
    // the files are the same in number and size as for a good picture.
    if (c.Status == 8) {
        EXPECT_EQ(samples.Width, 104);
        EXPECT_EQ(samples.Height, 56);
        const std::string pgm = ReadText("screen.pgm");
        ASSERT_EQ(pgm.size(), std::string("P5\n320 200\n63\n").size() + 320 * 200);
        EXPECT_TRUE(std::any_of(pgm.end() - 320 * 200, pgm.end(), [](char p) { return p != 0; }))
            << "the picture is drawn before the EOI check";
        EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"picture", "s.txt", "screen.pgm"}));
    } else {
        // Refused before drawing: no samples, and no screen file at all.
        EXPECT_EQ(ReadText("s.txt"), "0 0\n");
        EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"picture", "s.txt"}));
    }
    EXPECT_TRUE(run.TemporaryFilesLeft.empty());
}

// The size line shows how far each picture got. The first two fail before a frame header is read;
// the colour picture has its size read but no block decoded; the last two report all 91 blocks,
// since even data cut in half does not stop the decoding early.
INSTANTIATE_TEST_SUITE_P(
    FailingPictures, SplashToolStage,
    ::testing::Values(StageCase{"empty_file", 1, ""}, StageCase{"comment_before_jfif", 2, ""},
                      StageCase{"colour_picture", 7, "size 64x48, 0 blocks\n"},
                      StageCase{"no_eoi", 8, "size 100x50, 91 blocks\n"},
                      StageCase{"cut_inside_the_data", 8, "size 100x50, 91 blocks\n"}),
    [](const ::testing::TestParamInfo<StageCase>& param) { return std::string(param.param.Name); });

// The exit codes that these tests hold cerevane-splash to: 0 for a picture shown in full, 1 for
// one that was read but refused or incomplete, 2 when the picture can't be read or the arguments
// are wrong.
TEST_F(SplashTool, MissingPictureIsReportedAndNeverCreated) {
    const ToolRun run = Splash({"--samples", "s.txt", "nothing.qwt"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("nothing.qwt"), std::string::npos) << run.Err;
    EXPECT_TRUE(DirectoryEntries(".").empty()) << "the tool created a file";

    // Not even kfxdata.qwt, which the program itself would create.
    const ToolRun program = Splash({"kfxdata.qwt"});
    EXPECT_EQ(program.ExitCode, 2);
    EXPECT_FALSE(Exists("kfxdata.qwt"));
}

// The picture named is read where it is, from any folder, and the
// current folder's own kfxdata.qwt is left alone.
TEST_F(SplashTool, ReadsThePictureWhereItIsAndNotTheFoldersKfxdata) {
    ASSERT_EQ(mkdir("pictures", 0700), 0);
    WriteFile("pictures/p.jpg", EncodedPicture(16, 16, Content::Rings, 90));
    // Two bytes that are no picture: had the tool read this file instead of the one named, it
    // could not report status 0 and 16x16.
    const std::vector<uint8_t> other = {'n', 'o'};
    WriteFile("kfxdata.qwt", other);
    const ToolRun run = Splash({"pictures/p.jpg"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, Status0 + "size 16x16, 4 blocks\n");
    EXPECT_EQ(ReadBinaryFile("kfxdata.qwt"), other);
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"kfxdata.qwt", "pictures"}));
}

TEST_F(SplashTool, DirectoryIsAFileThatCannotBeRead) {
    // A directory can be opened for reading on POSIX systems and only the read itself fails, so a
    // check that the name exists or opens is not enough to catch it.
    ASSERT_EQ(mkdir("folder", 0700), 0);
    const ToolRun run = Splash({"folder"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("folder"), std::string::npos) << run.Err;
}

TEST_F(SplashTool, UsageErrorsExitTwoWithAMessage) {
    // The picture is a real one, so that exit code 2 can come only from the arguments and not from
    // a file that is missing.
    const std::string picture = Picture("p.jpg", EncodedPicture(8, 8, Content::Gradient, 90));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--samples"},
        {picture, "--screen"},
        {"--screen", "screen.bmp", picture},
        {"--colour", picture},
        {picture, picture},
        {"--samples", "a.txt", "--samples", "b.txt", picture},
        {"--bench", "0", picture},
        {"--bench", "3x", picture},
        {"--bench", "2", "--samples", "a.txt", picture},
        {"--threads", "-1", picture},
        {"--threads", "two", picture},
        {"--threads", "1025", picture},
        {"--threads", "2", "--threads", "3", picture},
    };
    for (const std::vector<std::string>& args : cases) {
        const ToolRun run = Splash(args);
        // The arguments joined together, to tell in a failure message which case it was.
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        EXPECT_EQ(run.ExitCode, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        // The reason, then the usage in one line: not the whole help.
        EXPECT_EQ(run.Err.rfind("cerevane-splash: ", 0), 0u) << shown << ": " << run.Err;
        const size_t reasonEnd = run.Err.find('\n');
        ASSERT_NE(reasonEnd, std::string::npos) << shown;
        // The usage has to start right after the first newline; together with the count of two
        // newlines below, this fixes the output at one line for the reason and one for the usage.
        EXPECT_EQ(run.Err.find("usage: cerevane-splash"), reasonEnd + 1) << shown;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << shown << ": " << run.Err;
    }
    // Some of the cases name output files, and none of these may have been created before the
    // arguments were refused.
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"p.jpg"}));
}

TEST_F(SplashTool, RefusedPictureNamesWhatItFoundWhereAndWhatToDo) {
    // A progressive frame header in place of the baseline one.
    std::vector<uint8_t> bytes = EncodedPicture(16, 16, Content::Gradient, 90);
    // The loop leaves sof at the 0xFF of the first FF C0 pair, or at the end when there is none,
    // which the assertion below catches. Only the second byte of the marker is then changed, so
    // the lengths and the other segments stay as encoded and the kind of frame is the one thing
    // wrong.
    size_t sof = 0;
    while (sof + 1 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 1, bytes.size());
    bytes[sof + 1] = 0xC2;
    const ToolRun run = Splash({"--screen", "screen.png", Picture("progressive.jpg", bytes)});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(run.Out, "status 4: no SOF0 segment directly after the last DQT segment: found SOF2 (progressive) at byte " +
                           std::to_string(sof + 1) + "; re-encode as baseline grey, e.g. cjpeg -grayscale -baseline\n");
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"progressive.jpg"})) << "a screen never drawn was written";
}

TEST_F(SplashTool, BenchDecodesWithoutWritingAndReportsTheMedianAndThePath) {
    const std::string picture = Picture("p.jpg", EncodedPicture(64, 48, Content::Rings, 90));
    const ToolRun run = Splash({"--bench", "3", picture});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string head = Status0 + "size 64x48, 48 blocks\n3 decodes: median ";
    ASSERT_EQ(run.Out.substr(0, head.size()), head);
    const std::string tail = run.Out.substr(head.size());
    double milliseconds = -1, rate = -1;
    char path[32] = {};
    // %31s leaves room for the closing zero in the 32 characters of path. sscanf returns how many
    // fields it converted, so 3 means that both numbers and the name were found.
    ASSERT_EQ(std::sscanf(tail.c_str(), "%lf ms per decode, %lf megapixels/s, inverse DCT %31s", &milliseconds, &rate, path),
              3) << tail;
    // The rate is checked against the time below: pixels divided by microseconds are megapixels
    // per second. At 0.5 ms, 64 x 48 = 3072 pixels give 3072 / 500 = 6.144, printed as 6.1.
    EXPECT_GT(milliseconds, 0);
    // Both printed rounded: the milliseconds to 0.0005, the rate to 0.05.
    EXPECT_NEAR(rate, 64 * 48 / (milliseconds * 1e3), rate * (0.0005 / milliseconds + 0.001) + 0.05);
#ifdef CEREVANE_SPLASH_RUNNER
    // WebAssembly has no x87 and no x86 vectors: its own 128-bit ones.
    EXPECT_EQ(std::string(path), "simd128");
#else
    // The expected name comes from the decoder linked into this test, as the test and the native
    // tool run on the same machine.
    EXPECT_EQ(std::string(path), InverseDctPath());
#endif
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"p.jpg"}));
    EXPECT_TRUE(run.TemporaryFilesLeft.empty());
}

TEST_F(SplashTool, AnyNumberOfThreadsWritesTheSameFilesAndReport) {
    // Wider than a run of blocks, taller than the screen, and cut short.
    const std::vector<uint8_t> bytes = EncodedPicture(2100, 260, Content::Rings, 95);
    // The last 1000 bytes are missing and the EOI marker with them, which is why the exit code
    // expected below is 1 and not 0. The report and the files must still agree for each thread
    // count.
    const std::string picture = Picture("rings.jpg", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1000));
    std::string out;
    std::vector<uint8_t> samples, screen;
    // The first count, 1, supplies the report and files that the later runs are compared with, so
    // it has to stay in front. The output names contain the count, so no run overwrites another's
    // files.
    for (const char* threads : {"1", "2", "3", "0"}) {
        const std::string s = std::string("s") + threads + ".txt", shot = std::string("shot") + threads + ".png";
        const ToolRun run = Splash({"--threads", threads, "--samples", s, "--screen", shot, picture});
        EXPECT_EQ(run.ExitCode, 1) << threads << ": " << run.Err;
        EXPECT_EQ(run.Err, "") << threads;
        // True only in the first pass, as long as the tool prints a report: out is filled here and
        // keeps its value.
        if (out.empty()) {
            out = run.Out;
            samples = ReadBinaryFile(s);
            screen = ReadBinaryFile(shot);
            continue;
        }
        EXPECT_EQ(run.Out, out) << threads;
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure prints the short
        // message and not the contents of the files.
        EXPECT_TRUE(ReadBinaryFile(s) == samples) << threads << " threads: other samples";
        EXPECT_TRUE(ReadBinaryFile(shot) == screen) << threads << " threads: another screen";
    }
    const ToolRun bench = Splash({"--threads", "3", "--bench", "2", picture});
    EXPECT_EQ(bench.ExitCode, 1) << bench.Err;
    // A bench run prints the same report first and its timing after it, so just the beginning is
    // compared.
    EXPECT_EQ(bench.Out.substr(0, out.size()), out);
}

TEST_F(SplashTool, VersionAndHelpGoToStandardOutput) {
    const ToolRun version = Splash({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with these words.
    EXPECT_EQ(version.Out.rfind("cerevane-splash ", 0), 0u) << version.Out;
    EXPECT_EQ(std::count(version.Out.begin(), version.Out.end(), '\n'), 1) << version.Out;
    const ToolRun help = Splash({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--bench N"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Err, "");
}

TEST(ShippedPicture, DecodesInFullWithAThousandBlocks) {
    // CEREVANE_SOURCE_DIR is a string literal that the compiler joins to the one after it. The
    // picture's 320x200 pixels are 40 x 25 = 1000 blocks with no padding.
    const ToolRun run = Splash({CEREVANE_SOURCE_DIR "/kfxdata.qwt"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, Status0 + "size 320x200, 1000 blocks\n");
    EXPECT_EQ(CheckSplashLayout(ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt"), 1), "");
}

TEST(ShippedPicture, GeneratorReproducesItByteForByte) {
    // The generator writes in a directory of its own, so the shipped picture can't be overwritten
    // by the very run that is compared with it.
    TempDirectory directory;
    const ToolRun run = RunTool({CEREVANE_MAKE_SPLASH_TOOL}, {"made.qwt"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<uint8_t> made = ReadBinaryFile("made.qwt");
    const std::vector<uint8_t> shipped = ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt");
    EXPECT_EQ(run.Out, "cerevane-make-splash: wrote made.qwt: " + std::to_string(made.size()) +
                           " bytes, 320x200 baseline grey JFIF\n");
    // Files that can't be read come back empty, and two empty vectors are equal; this keeps the
    // comparison below from passing that way.
    ASSERT_FALSE(shipped.empty());
    EXPECT_TRUE(made == shipped) << "made " << made.size() << " bytes, shipped " << shipped.size()
                                 << ": run cerevane-make-splash kfxdata.qwt and commit the picture";
}

// ---- cerevane-make-splash ----

ToolRun MakeSplash(const std::vector<std::string>& args) { return RunTool({CEREVANE_MAKE_SPLASH_TOOL}, args); }

TEST(MakeSplashTool, HelpAndVersionGoToStandardOutputAndWriteNoFile) {
    TempDirectory directory;
    const ToolRun help = MakeSplash({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("usage: cerevane-make-splash [--force] OUTPUT\n", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("- writes to standard output"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Err, "");
    const ToolRun version = MakeSplash({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    // regex_match has to match the whole output, so this also rules out a second line. The version
    // has two or three numbers.
    EXPECT_TRUE(std::regex_match(version.Out, std::regex("cerevane-make-splash [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
        << version.Out;
    EXPECT_TRUE(DirectoryEntries(".").empty());
}

TEST(MakeSplashTool, UsageErrorsSayWhyInOneLineAndTheUsageInAnother) {
    TempDirectory directory;
    // No output at all, an option without an output, an unknown option, and two outputs.
    const std::vector<std::vector<std::string>> cases = {{}, {"--force"}, {"--frobnicate", "a.qwt"}, {"a.qwt", "b.qwt"}};
    for (const std::vector<std::string>& args : cases) {
        const ToolRun run = MakeSplash(args);
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        EXPECT_EQ(run.ExitCode, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        // Without a newline this is npos, and npos + 1 wraps round to 0: the comparison below then
        // gets the whole text, which begins with the tool's name and not with the usage, and
        // fails.
        const size_t firstLineEnd = run.Err.find('\n');
        EXPECT_EQ(run.Err.rfind("cerevane-make-splash: ", 0), 0u) << shown << ": " << run.Err;
        EXPECT_EQ(run.Err.substr(firstLineEnd + 1), "usage: cerevane-make-splash [--force] OUTPUT   (--help tells more)\n")
            << shown;
    }
    EXPECT_TRUE(DirectoryEntries(".").empty());
}

TEST(MakeSplashTool, DashWritesThePictureToStandardOutputAndTheReportToStandardError) {
    TempDirectory directory;
    const ToolRun run = MakeSplash({"-"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<uint8_t> shipped = ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt");
    // The captured output is read as bytes, so zeros and newlines in the picture survive. A report
    // on the same stream would make it longer than the shipped file, hence standard error.
    EXPECT_TRUE(std::vector<uint8_t>(run.Out.begin(), run.Out.end()) == shipped);
    EXPECT_EQ(run.Err, "cerevane-make-splash: wrote standard output: " + std::to_string(shipped.size()) +
                           " bytes, 320x200 baseline grey JFIF\n");
    EXPECT_TRUE(DirectoryEntries(".").empty());
}

TEST(MakeSplashTool, OverwritesOnlyASplashPictureOrAnEmptyFileUnlessForced) {
    TempDirectory directory;
    const std::vector<uint8_t> shipped = ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt");
    const std::vector<uint8_t> notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    WriteFile("notes.txt", notes);
    const ToolRun refused = MakeSplash({"notes.txt"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Err, "cerevane-make-splash: notes.txt is not a splash picture; give --force to overwrite it\n");
    EXPECT_EQ(ReadBinaryFile("notes.txt"), notes);

    // This makes notes.txt a splash picture, which the loop below relies on when it overwrites the
    // same name without --force.
    EXPECT_EQ(MakeSplash({"--force", "notes.txt"}).ExitCode, 0);
    EXPECT_TRUE(ReadBinaryFile("notes.txt") == shipped);
    // Now a splash picture, and an empty file (as cerevane leaves one):
    // both are overwritten without asking.
    WriteFile("empty.qwt", {});
    for (const char* name : {"notes.txt", "empty.qwt"}) {
        const ToolRun run = MakeSplash({name});
        EXPECT_EQ(run.ExitCode, 0) << name << ": " << run.Err;
        EXPECT_TRUE(ReadBinaryFile(name) == shipped) << name;
    }
}

// ---- how every tool writes its outputs ----

#ifdef CEREVANE_SCREENSHOT_TOOL
ToolRun Screenshot(const std::vector<std::string>& args) { return RunTool({CEREVANE_SCREENSHOT_TOOL}, args); }

const std::vector<uint8_t> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool StartsWith(const std::string& text, const std::vector<uint8_t>& head) {
    // The size is tested first, as equal would otherwise read past the end of a short text. The
    // cast is needed where char is signed: the byte 0x89 is 137 in the signature but -119 as such
    // a char.
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}
#endif

// A tool's output given as its input under three names: its own, a hard
// link and a symbolic link (those two ending in `extension`, so that the
// tool takes them for an output).
struct OwnInputCase {
    const char* What;
    const char* Input;
    const char* Extension;
    // A plain function pointer, so the lambdas in the table may capture nothing; the output's name
    // reaches them as their argument.
    ToolRun (*Run)(const std::string& output);
};

TEST(OutputIsTheInput, IsRefusedUnderEveryNameAndTheInputStaysAsItWas) {
    const std::vector<uint8_t> picture = ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt");
    // In the third case picture.pgm is itself an output and other.jpg the input: there, two
    // outputs lead to one file under different names, and that has to be refused as well.
    const std::vector<OwnInputCase> cases = {
        {"cerevane-splash --samples", "picture.pgm", ".txt",
         [](const std::string& out) { return Splash({"--samples", out, "picture.pgm"}); }},
        {"cerevane-splash --screen", "picture.pgm", ".pgm",
         [](const std::string& out) { return Splash({"--screen", out, "picture.pgm"}); }},
        {"cerevane-splash --samples and --screen", "picture.pgm", ".pgm",
         [](const std::string& out) { return Splash({"--screen", out, "--samples", "picture.pgm", "other.jpg"}); }},
#ifdef CEREVANE_SCREENSHOT_TOOL
        // The program reads kfxdata.qwt; --force overwrites what is no PNG.
        {"cerevane-screenshot --force", "kfxdata.qwt", ".png",
         [](const std::string& out) { return Screenshot({"--force", out}); }},
#endif
    };
    for (const OwnInputCase& c : cases) {
        // Made anew for each case, so that the links of one case don't meet those of the next.
        TempDirectory directory;
        ASSERT_TRUE(WriteFile(c.Input, picture));
        ASSERT_TRUE(WriteFile("other.jpg", picture));
        const std::string hard = std::string("hard") + c.Extension, symbolic = std::string("symbolic") + c.Extension;
        // Comparing names would find neither link. A hard link is an equal second name of the same
        // file, and a symbolic one leads to it by its path, so a tool has to compare the files
        // themselves.
        ASSERT_EQ(link(c.Input, hard.c_str()), 0);
        ASSERT_EQ(symlink(c.Input, symbolic.c_str()), 0);
        const std::set<std::string> before = DirectoryEntries(".");
        for (const std::string& output : {std::string(c.Input), hard, symbolic}) {
            const ToolRun run = c.Run(output);
            // Greater than 0, not just different from 0: a tool ended by a signal has -1, and that
            // is no refusal.
            EXPECT_GT(run.ExitCode, 0) << c.What << " " << output << ": " << run.Err;
            EXPECT_TRUE(ReadBinaryFile(c.Input) == picture) << c.What << " " << output << " changed the input";
            EXPECT_EQ(DirectoryEntries("."), before) << c.What << " " << output;
        }
    }
}

TEST(OutputIsNoRegularFile, IsRefusedAtOnce) {
    TempDirectory directory;
    ASSERT_TRUE(WriteFile("kfxdata.qwt", ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt")));
    // A FIFO with no reader would hold an open for writing for ever.
    ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
    ASSERT_EQ(mkfifo("fifo.pgm", 0600), 0);
    ASSERT_EQ(mkdir("folder.png", 0700), 0);
    // The tools run while this list is being built, one after another. --force is given in some of
    // the runs so that the refusal there comes from the kind of file and not from the rule about
    // overwriting.
    std::vector<std::pair<std::string, ToolRun>> runs = {
        {"splash --samples fifo.pgm", Splash({"--samples", "fifo.pgm", "kfxdata.qwt"})},
        {"splash --screen fifo.pgm", Splash({"--screen", "fifo.pgm", "kfxdata.qwt"})},
        {"make-splash fifo.pgm", MakeSplash({"fifo.pgm"})},
        {"make-splash folder.png", MakeSplash({"--force", "folder.png"})},
#ifdef CEREVANE_SCREENSHOT_TOOL
        {"screenshot fifo.png", Screenshot({"--force", "fifo.png"})},
        {"screenshot folder.png", Screenshot({"folder.png"})},
#endif
    };
    for (const auto& [what, run] : runs) {
        EXPECT_GT(run.ExitCode, 0) << what << ": " << run.Err;
        // A tool stuck in opening the FIFO would last until its alarm after 20 seconds, so 5
        // seconds tells a refusal from a hang and still leaves room for a slow start.
        EXPECT_LT(run.Seconds, 5.0) << what;
        const bool said = run.Err.find("it is not a regular file") != std::string::npos ||
                          run.Err.find("it is a directory") != std::string::npos;
        EXPECT_TRUE(said) << what << ": " << run.Err;
    }
    // The FIFOs and the directory must still be there: a tool that writes a new file and renames
    // it could have replaced a FIFO.
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"kfxdata.qwt", "fifo.png", "fifo.pgm", "folder.png"}));
}

TEST_F(SplashTool, DashWritesToStandardOutputAndTheStatusToStandardError) {
    const std::string picture = Picture("p.jpg", EncodedPicture(64, 48, Content::Rings, 90));
    const std::string status = Status0 + "size 64x48, 48 blocks\n";
    const ToolRun samples = Splash({"--samples", "-", picture});
    EXPECT_EQ(samples.ExitCode, 0) << samples.Err;
    // With data on standard output the report moves to standard error unchanged, so that what a
    // pipe receives is the file and nothing else.
    EXPECT_EQ(samples.Err, status);
    const SamplesFile parsed = ParseSamples(samples.Out);
    EXPECT_TRUE(parsed.WellFormed && parsed.Width == 64 && parsed.Height == 48) << samples.Out.substr(0, 40);

    // A dash has no extension to choose a format by, and the screen comes as PGM.
    const ToolRun screen = Splash({"--screen", "-", picture});
    EXPECT_EQ(screen.ExitCode, 0) << screen.Err;
    EXPECT_EQ(screen.Err, status);
    const std::string header = "P5\n320 200\n63\n";
    EXPECT_EQ(screen.Out.size(), header.size() + 320 * 200);
    EXPECT_EQ(screen.Out.substr(0, header.size()), header);

    // Two outputs on one stream could not be told apart, so this counts as a usage error and
    // nothing is printed.
    const ToolRun both = Splash({"--samples", "-", "--screen", "-", picture});
    EXPECT_EQ(both.ExitCode, 2);
    EXPECT_EQ(both.Out, "");
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"p.jpg"})) << "a file named - was written";
}

// A write that fails part way, here at a file size limit, either as the
// limit's signal ending the tool or as a failing write: the file that was
// there stays as it was, and nothing is left beside it.
TEST_F(SplashTool, OutputCutShortLeavesTheOldFileAndNoTemporaryOne) {
    const std::string picture = Picture("p.jpg", EncodedPicture(320, 200, Content::Rings, 90));
    const std::vector<uint8_t> old = {'o', 'l', 'd', '\n'};
    for (const bool ignored : {false, true}) {
#ifdef CEREVANE_SPLASH_RUNNER
        if (!ignored) continue;   // node's own handling of SIGXFSZ, not the tool's
#endif
        ASSERT_TRUE(WriteFile("s.txt", old));
        // The samples are far larger than the limit: 320 x 200 numbers with a separator after each
        // take at least 128,000 bytes against 4096. The few lines of the report stay below it, so
        // it is the samples file that fails.
        const ToolRun run = Splash({"--samples", "s.txt", picture}, RunLimits{4096, ignored});
        // Holds for both ways of failing, as a tool ended by the signal has the exit code -1.
        EXPECT_NE(run.ExitCode, 0) << run.Err;
        if (!ignored) {
            EXPECT_EQ(run.Signal, SIGXFSZ);
        }
        EXPECT_EQ(ReadBinaryFile("s.txt"), old) << (ignored ? "failing write" : "SIGXFSZ");
        EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"p.jpg", "s.txt"})) << (ignored ? "failing write" : "SIGXFSZ");
    }
}

TEST(MakeSplashTool, ReplacesAFileKeepingItsPermissions) {
    TempDirectory directory;
    ASSERT_TRUE(WriteFile("picture.qwt", {}));
    // Under the common umask of 022 a new file would get 0644, and one from mkstemp 0600; finding
    // 0640 afterwards shows that the mode was taken over from the old file.
    ASSERT_EQ(chmod("picture.qwt", 0640), 0);
    ASSERT_EQ(MakeSplash({"picture.qwt"}).ExitCode, 0);
    struct stat info {};
    ASSERT_EQ(stat("picture.qwt", &info), 0);
    // The mask removes the file type from st_mode and keeps the permissions together with the
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(ReadBinaryFile("picture.qwt") == ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt"));
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"picture.qwt"}));
}

#ifdef CEREVANE_SCREENSHOT_TOOL
TEST(ScreenshotTool, OverwritesOnlyAPngOrAnEmptyFileUnlessForced) {
    TempDirectory directory;
    // The screenshot tool runs the program, which reads this picture from the current directory,
    // so it has to be there before the first run.
    ASSERT_TRUE(WriteFile("kfxdata.qwt", ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt")));
    const std::vector<uint8_t> notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    ASSERT_TRUE(WriteFile("notes.png", notes));
    const ToolRun refused = Screenshot({"notes.png"});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(refused.Err, "cerevane-screenshot: notes.png is not a PNG; give --force to overwrite it\n");
    EXPECT_EQ(ReadBinaryFile("notes.png"), notes);

    // As with the splash pictures above, this turns notes.png into a file that the loop may
    // overwrite without --force.
    ASSERT_EQ(Screenshot({"--force", "notes.png"}).ExitCode, 0);
    EXPECT_TRUE(StartsWith(ReadText("notes.png"), PngSignature));
    // Now a PNG, and an empty file: both are overwritten without asking.
    ASSERT_TRUE(WriteFile("empty.png", {}));
    for (const char* name : {"notes.png", "empty.png"}) {
        const ToolRun run = Screenshot({"--splash", name});
        EXPECT_EQ(run.ExitCode, 0) << name << ": " << run.Err;
        EXPECT_TRUE(StartsWith(ReadText(name), PngSignature)) << name;
    }
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"kfxdata.qwt", "notes.png", "empty.png"}));
}

TEST(ScreenshotTool, WritesOnlyNamesEndingInPngOrStandardOutput) {
    TempDirectory directory;
    ASSERT_TRUE(WriteFile("kfxdata.qwt", ReadBinaryFile(CEREVANE_SOURCE_DIR "/kfxdata.qwt")));
    const ToolRun bmp = Screenshot({"x.bmp"});
    EXPECT_EQ(bmp.ExitCode, 2);
    // Only the beginning is compared, so more lines may follow the reason.
    EXPECT_EQ(bmp.Err.rfind("cerevane-screenshot: the OUTPUT file name must end in .png\n", 0), 0u) << bmp.Err;
    // The dash passes although it does not end in .png, and it must not become a file of that
    // name, which the listing at the end would show.
    const ToolRun dash = Screenshot({"-"});
    EXPECT_EQ(dash.ExitCode, 0) << dash.Err;
    EXPECT_TRUE(StartsWith(dash.Out, PngSignature));
    EXPECT_EQ(DirectoryEntries("."), (std::set<std::string>{"kfxdata.qwt"}));
}
#endif

}  // namespace
