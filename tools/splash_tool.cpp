// cerevane-splash [--threads N] [--samples FILE] [--screen FILE] PICTURE
// cerevane-splash [--threads N] --bench N PICTURE
//
// Decodes PICTURE exactly as the program does at start, on a display that
// shows nothing, and reports the splash status. For people who make
// splash pictures, for tests, and for measuring the decoder.
//
// The program reads "kfxdata.qwt" in the current directory, and creates
// that file when it is missing. The tool runs the program's splash steps
// on PICTURE where it is instead: the user's folder is never touched, and
// a missing PICTURE is reported, never created.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cerevane_version.h"
#include "decoder/block.h"
#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "decoder/splash_threads.h"
#include "decoder/state.h"
#include "platform/raster/png_file.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"
#include "tools/output_file.h"


namespace {

constexpr int ExitShown = 0, ExitNotAccepted = 1, ExitUsage = 2, ExitInternal = 3;
constexpr int MaxBenchRuns = 1000000;
constexpr int MaxThreads = 1024;

const char* const UsageLine =
    "usage: cerevane-splash [--threads N] [--samples FILE] [--screen FILE] PICTURE | [--threads N] --bench N PICTURE"
    " | --help | --version\n";
const char* const Help =
    "  Decodes PICTURE as cerevane decodes kfxdata.qwt at start and prints\n"
    "  the splash status.\n"
    "  --samples FILE  the samples of the decoded blocks, unclamped, as text\n"
    "  --screen FILE   the 320x200 screen after drawing: FILE.pgm (grey\n"
    "                  levels 0..63) or FILE.png (as a person sees it);\n"
    "                  not written when the picture is refused before drawing\n"
    "  A FILE of - is standard output (the screen as PGM); the status then\n"
    "  goes to standard error. A FILE is replaced only once it is complete,\n"
    "  and never when it is PICTURE itself.\n"
    "  --bench N       decodes N times, every block through the inverse DCT,\n"
    "                  writes nothing, and prints the median time per decode\n"
    "  --threads N     N threads: the inverse DCT of decoded blocks on N - 1\n"
    "                  of them while this one decodes on (0: one per core;\n"
    "                  1, the default: all on this one); the same output\n"
    "  Exit code: 0 shown in full, 1 not accepted (status 1..8),\n"
    "  2 usage error or a file that cannot be read or written,\n"
    "  3 a fault: a fatal error of the services, or out of memory.\n";

struct Options {
    std::string Picture;
    std::string SamplesFile;
    std::string ScreenFile;
    int BenchRuns = 0;
    int Threads = 1;
};

// What the decoding left for the outputs.
struct Outcome {
    int16_t Status = -1;
    int16_t Width = 0, Height = 0;   // X and Y of the frame header
};

// The screen after drawing, 320x200 palette indices: the scripted host
// keeps it (all 0 when the picture drew nothing).
using Screen = std::array<uint8_t, GraphicsWidth * GraphicsHeight>;

// ---- errors ----

// The tool ends here, with this exit code: what was to be said is said.
// Thrown by the routines that find it, caught by main alone, which
// returns the code.
struct ToolEnds {
    int ExitCode;
};

[[noreturn]] void UsageError(const std::string& why) {
    std::fprintf(stderr, "cerevane-splash: %s\n%s", why.c_str(), UsageLine);
    throw ToolEnds{ExitUsage};
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, const char* why) {
    std::fprintf(stderr, "cerevane-splash: cannot %s %s: %s\n", what.c_str(), name.c_str(), why);
    throw ToolEnds{ExitUsage};
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, int error) {
    FileError(what, name, std::strerror(error));
}

// ---- arguments ----

// A whole number from `least` to `most`, or a usage error that says so.
int NumberIn(const std::string& option, const std::string& what, const std::string& text, int least, int most) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < least || number > most)
        UsageError(option + " needs a number of " + what + " from " + std::to_string(least) + " to " + std::to_string(most));
    return number;
}

// An option with a value: stores it, refusing a second one.
void TakeValue(const std::string& option, int argc, char** argv, int& i, std::string& target) {
    if (i + 1 >= argc || argv[i + 1][0] == '\0') UsageError(option + " needs a value");
    if (!target.empty()) UsageError(option + " given twice");
    target = argv[++i];
}

void CheckCombination(const Options& options) {
    if (options.Picture.empty()) UsageError("no PICTURE given");
    if (options.BenchRuns > 0 && (!options.SamplesFile.empty() || !options.ScreenFile.empty()))
        UsageError("--bench writes nothing: not with --samples or --screen");
    if (!options.ScreenFile.empty() && !IsStandardOutput(options.ScreenFile) && !NameEndsWith(options.ScreenFile, ".pgm") &&
        !NameEndsWith(options.ScreenFile, ".png"))
        UsageError("the --screen file name must end in .pgm or .png");
    if (IsStandardOutput(options.SamplesFile) && IsStandardOutput(options.ScreenFile))
        UsageError("only one of --samples and --screen can be standard output");
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    std::string bench, threads;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::printf("%s%s", UsageLine, Help);
            throw ToolEnds{ExitShown};
        }
        if (!optionsEnded && arg == "--version") {
            std::printf("cerevane-splash %s\n", CEREVANE_VERSION);
            throw ToolEnds{ExitShown};
        }
        if (!optionsEnded && (arg == "--samples" || arg == "--screen" || arg == "--bench" || arg == "--threads")) {
            TakeValue(arg, argc, argv, i,
                      arg == "--samples"  ? options.SamplesFile
                      : arg == "--screen" ? options.ScreenFile
                      : arg == "--bench"  ? bench
                                          : threads);
            continue;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') UsageError("unknown option " + arg);
        if (!options.Picture.empty()) UsageError("one PICTURE only");
        options.Picture = arg;
    }
    if (!bench.empty()) options.BenchRuns = NumberIn("--bench", "runs", bench, 1, MaxBenchRuns);
    if (!threads.empty()) options.Threads = NumberIn("--threads", "threads", threads, 0, MaxThreads);
    CheckCombination(options);
    return options;
}

// The picture, checked: a file that cannot be read is reported here,
// before anything is made.
void CheckPicture(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) FileError("read", name, errno);
    if (!S_ISREG(info.st_mode)) FileError("read", name, S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file");
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FileError("read", name, errno);
    close(fd);
}

// ---- the output files ----

// Each output may be written: none is the picture or the other output,
// whatever names they go by. Before anything is opened for writing.
void CheckOutputs(const Options& options) {
    std::string why;
    if (!options.SamplesFile.empty() && !CheckOutput(options.SamplesFile, {options.Picture, options.ScreenFile}, why))
        FileError("write", options.SamplesFile, why.c_str());
    if (!options.ScreenFile.empty() && !CheckOutput(options.ScreenFile, {options.Picture, options.SamplesFile}, why))
        FileError("write", options.ScreenFile, why.c_str());
}

// The report goes where no output goes.
std::FILE* ReportStream(const Options& options) {
    return IsStandardOutput(options.SamplesFile) || IsStandardOutput(options.ScreenFile) ? stderr : stdout;
}

// ---- the samples file, written row of blocks by row of blocks ----

struct SampleWriter {
    OutputFile Out;
    std::FILE* File = nullptr;
    std::string Line;
};

SampleWriter OpenSamples(const std::string& name) {
    SampleWriter writer;
    if (name.empty()) return writer;
    std::string why;
    if (!OpenOutput(name, writer.Out, why)) FileError("write", name, why.c_str());
    writer.File = writer.Out.Stream;
    return writer;
}

void WriteSamplesSize(SampleWriter& writer, int32_t width, int32_t height) {
    if (writer.File != nullptr) std::fprintf(writer.File, "%d %d\n", width, height);
}

void WriteSampleRow(SampleWriter& writer, const SplashSampleRow& row) {
    if (writer.File == nullptr) return;
    char number[16];
    for (int line = 0; line < 8; ++line) {
        writer.Line.clear();
        for (int32_t x = 0; x < row.Width; ++x) {
            if (x > 0) writer.Line += ' ';
            const int32_t sample = row.Samples[static_cast<size_t>(line) * static_cast<size_t>(row.Width) + static_cast<size_t>(x)];
            writer.Line.append(number, std::to_chars(number, number + sizeof number, sample).ptr);
        }
        writer.Line += '\n';
        std::fwrite(writer.Line.data(), 1, writer.Line.size(), writer.File);
    }
}

void CloseSamples(SampleWriter& writer) {
    if (writer.File == nullptr) return;
    writer.File = nullptr;
    std::string why;
    if (!CommitOutput(writer.Out, why)) FileError("write", writer.Out.Name, why.c_str());
}

// ---- the decoding ----

// The services and the decoder as at program start, on a host where no
// key ever comes (a fatal error's ending waits for none) and, unless
// timing, the last frame presented is kept for the screen file.
void ResetForRun(bool timed) {
    ResetServices();
    ResetDecoder();
    LoadScript({});
    ScriptEndsInHangUp();
    if (!timed) ScriptKeepsLastFrame();
}

void TakeOutcome(Outcome& outcome) {
    outcome.Width = Decoder.FrameHeader.Width;
    outcome.Height = Decoder.FrameHeader.Height;
}

// The next row of blocks, on the threads when there are more than one.
bool NextRow(SplashThreads* threads, int16_t& status, const SplashRequest& request) {
    return threads != nullptr ? DecodeSplashRowOnThreads(*threads, status, request) : DecodeSplashRow(status, request);
}

// ShowSplash's steps, as StartProgram calls them, on the picture; with a
// samples file, every block's samples are written as each row of blocks
// is done.
void RunSplash(const std::string& picture, Outcome& outcome, SampleWriter& samples, SplashThreads* threads) {
    ResetForRun(false);
    SplashSampleRow row;
    SplashRequest request;
    request.Picture = picture.c_str();
    request.Samples = samples.File != nullptr ? &row : nullptr;
    if (BeginSplash(outcome.Status, request)) {
        WriteSamplesSize(samples, row.Width, row.Height);
        while (NextRow(threads, outcome.Status, request)) WriteSampleRow(samples, row);
        EndSplash(outcome.Status);
    } else {
        CloseFile();   // on statuses 1..7 the file is left open for the caller
        WriteSamplesSize(samples, 0, 0);
    }
    TakeOutcome(outcome);
}

// ShowSplash `runs` times with every block reconstructed; the seconds
// each took.
std::vector<double> TimeSplash(const std::string& picture, Outcome& outcome, int runs, SplashThreads* threads) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        ResetForRun(true);
        SplashRequest request;
        request.Picture = picture.c_str();
        request.EveryBlock = true;
        const auto start = std::chrono::steady_clock::now();
        if (threads != nullptr)
            ShowSplashOnThreads(*threads, outcome.Status, request);
        else
            ShowSplash(outcome.Status, request);
        const auto end = std::chrono::steady_clock::now();
        if (outcome.Status >= SplashNoStartOfImage && outcome.Status <= SplashNotOneComponent) CloseFile();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    TakeOutcome(outcome);
    return seconds;
}

// One decoding, or `benchRuns` timed ones (their seconds in `seconds`).
// A fatal error of a service would end the program (and then wait for a
// key, which never comes here): a fault, reported here. False after one.
bool RunDecoding(Outcome& outcome, SampleWriter& samples, const Options& options, std::vector<double>& seconds) {
    const char* fault = nullptr;
    try {
        // One thread is the program's own way; more, a ring of blocks
        // between this thread and the others.
        std::unique_ptr<SplashThreads> threads;
        if (SplashThreadCount(options.Threads) > 1) threads = std::make_unique<SplashThreads>(options.Threads);
        if (options.BenchRuns > 0)
            seconds = TimeSplash(options.Picture, outcome, options.BenchRuns, threads.get());
        else
            RunSplash(options.Picture, outcome, samples, threads.get());
        return true;
    } catch (const ProgramEnded&) {
        fault = "the services ended the run with a fatal error";
    } catch (const std::bad_alloc&) {
        fault = "out of memory";
    }
    std::fprintf(stderr, "cerevane-splash: %s\n", fault);
    return false;
}

// ---- the report and the screen file ----

// Statuses at which the SOF0 segment has been read.
bool FrameHeaderRead(int16_t status) { return status == SplashOk || status >= SplashNoHuffmanTable; }
// Statuses at which the blocks were decoded and drawn.
bool DisplayPhaseReached(int16_t status) { return status == SplashOk || status == SplashNoEndOfImage; }

void PrintOutcome(const Outcome& outcome, std::FILE* report) {
    std::string line = "status " + std::to_string(outcome.Status) + ": " + SplashStatusMeaning(outcome.Status);
    const std::string finding = SplashFailureFinding(outcome.Status);
    if (!finding.empty()) line += ": " + finding;
    const std::string remedy = SplashRemedy(outcome.Status);
    if (!remedy.empty()) line += "; " + remedy;
    std::fprintf(report, "%s\n", line.c_str());
    if (FrameHeaderRead(outcome.Status)) {
        const int64_t blocks = DisplayPhaseReached(outcome.Status)
                                   ? int64_t{BlocksCovering(outcome.Width)} * BlocksCovering(outcome.Height)
                                   : 0;
        std::fprintf(report, "size %ux%u, %lld blocks\n", unsigned{static_cast<uint16_t>(outcome.Width)},
                    unsigned{static_cast<uint16_t>(outcome.Height)}, static_cast<long long>(blocks));
    }
}

// The grey level 0..63 of a pixel: the picture draws with palette entries
// 0..63 only, and ShowSplash loads entry i with level i.
uint8_t GreyLevel(uint8_t index) { return index < 64 ? index : 63; }

std::vector<uint8_t> Pgm(const Screen& screen) {
    const std::string header = "P5\n" + std::to_string(GraphicsWidth) + " " + std::to_string(GraphicsHeight) + "\n63\n";
    std::vector<uint8_t> pgm(header.begin(), header.end());
    for (uint8_t index : screen) pgm.push_back(GreyLevel(index));
    return pgm;
}

std::vector<uint8_t> Png(const Screen& screen) {
    std::vector<uint8_t> grey(screen.size());
    for (size_t i = 0; i < screen.size(); ++i)
        grey[i] = Level8(GreyLevel(screen[i]));
    return GreyPng(GraphicsWidth, GraphicsHeight, grey.data());
}

void WriteScreen(const std::string& name, const Screen& screen) {
    const std::vector<uint8_t> bytes = NameEndsWith(name, ".png") ? Png(screen) : Pgm(screen);
    std::string why = "the PNG could not be made";
    if (bytes.empty() || !WriteOutput(name, bytes, why)) FileError("write", name, why.c_str());
}

// ---- the two ways to run ----

int Decode(const Options& options) {
    SampleWriter samples = OpenSamples(options.SamplesFile);
    Outcome outcome;
    std::vector<double> unused;
    if (!RunDecoding(outcome, samples, options, unused)) {
        DiscardOutput(samples.Out);
        return ExitInternal;
    }
    CloseSamples(samples);
    std::FILE* report = ReportStream(options);
    PrintOutcome(outcome, report);
    std::fflush(report);
    // A picture refused before the display phase was never drawn.
    if (!options.ScreenFile.empty() && DisplayPhaseReached(outcome.Status))
        WriteScreen(options.ScreenFile, ScriptedLastFrame().Pixels);
    return outcome.Status == SplashOk ? ExitShown : ExitNotAccepted;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Bench(const Options& options) {
    const int runs = options.BenchRuns;
    SampleWriter none;
    Outcome outcome;
    std::vector<double> seconds;
    if (!RunDecoding(outcome, none, options, seconds)) return ExitInternal;
    PrintOutcome(outcome, stdout);
    const double median = Median(seconds);
    const double pixels = static_cast<double>(std::max<int16_t>(outcome.Width, 0)) * std::max<int16_t>(outcome.Height, 0);
    std::printf("%d decodes: median %.3f ms per decode, %.1f megapixels/s, inverse DCT %s\n", runs, median * 1e3,
                median > 0 ? pixels / median / 1e6 : 0.0, InverseDctPath());
    return outcome.Status == SplashOk ? ExitShown : ExitNotAccepted;
}

int Run(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);
    // The inverse DCT's path, for tests and measurements; the program
    // itself always takes the fastest the CPU runs.
    SelectInverseDctPath(std::getenv("CEREVANE_SIMD"));
    CheckPicture(options.Picture);
    CheckOutputs(options);
    if (options.BenchRuns > 0) return Bench(options);
    return Decode(options);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const ToolEnds& end) {
        return end.ExitCode;
    }
}
