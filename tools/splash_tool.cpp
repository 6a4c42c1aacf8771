// cerevane-splash [--samples FILE] [--screen FILE] PICTURE
//
// Decodes PICTURE exactly as the program does at start, on the headless
// display, and reports the splash status. For people who make splash
// pictures, and for tests.
//
// The program reads "kfxdata.qwt" in the current directory, and creates
// that file when it is missing. So the tool copies PICTURE into a private
// temporary directory under that name, runs the program's ShowSplash
// there and removes the directory again: the user's folder is never
// touched, and a missing PICTURE is reported, never created.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "decoder/splash.h"
#include "decoder/state.h"
#include "platform/raster/png_file.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"

namespace {

constexpr int ExitShown = 0, ExitNotAccepted = 1, ExitUsage = 2, ExitInternal = 3;
constexpr const char* PictureName = "kfxdata.qwt";

const char* const Usage =
    "usage: cerevane-splash [--samples FILE] [--screen FILE] PICTURE\n"
    "  Decodes PICTURE as cerevane decodes kfxdata.qwt at start and prints\n"
    "  the splash status.\n"
    "  --samples FILE  the samples of the decoded blocks, unclamped, as text\n"
    "  --screen FILE   the 320x200 screen after drawing: FILE.pgm (grey\n"
    "                  levels 0..63) or FILE.png (as a person sees it)\n"
    "  Exit code: 0 shown in full, 1 not accepted (status 1..8),\n"
    "  2 usage error or a file that cannot be read or written,\n"
    "  3 a fault: a fatal error of the services, or out of memory.\n";

struct Options {
    std::string Picture;
    std::string SamplesFile;
    std::string ScreenFile;
};

// What the decoding left for the outputs.
struct Outcome {
    int16_t Status = 0;
    uint16_t Width = 0, Height = 0;   // X and Y of the frame header, as in the file
    SplashSampleRecord Samples;
    std::vector<uint8_t> Screen;      // 320x200 palette indices
};

const char* StatusMeaning(int16_t status) {
    switch (status) {
        case 0: return "the picture was read and shown in full and the EOI marker follows the scan data";
        case 1: return "the file does not begin with the SOI marker 0xFF 0xD8";
        case 2: return "the segment after SOI is not an APP0 segment with the JFIF identifier";
        case 3: return "no DQT segment where the first one is expected";
        case 4: return "no SOF0 segment directly after the last DQT segment";
        case 5: return "no DHT segment directly after the SOF0 segment";
        case 6: return "no SOS segment after the last DHT segment and the optional DRI segment";
        case 7: return "the frame does not have exactly one component";
        case 8: return "the picture was decoded and drawn, but the two bytes after the scan data are not the EOI marker 0xFF 0xD9";
    }
    return "unknown status";
}

// Statuses at which the SOF0 segment has been read.
bool FrameHeaderRead(int16_t status) { return status == 0 || status >= 5; }
// Statuses at which the blocks were decoded and drawn.
bool DisplayPhaseReached(int16_t status) { return status == 0 || status == 8; }

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
    return true;
}

[[noreturn]] void UsageError(const std::string& why) {
    std::fprintf(stderr, "cerevane-splash: %s\n%s", why.c_str(), Usage);
    std::exit(ExitUsage);
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, const char* why) {
    std::fprintf(stderr, "cerevane-splash: cannot %s %s: %s\n", what.c_str(), name.c_str(), why);
    std::exit(ExitUsage);
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, int error) {
    FileError(what, name, std::strerror(error));
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(Usage, stdout);
            std::exit(ExitShown);
        }
        if (!optionsEnded && (arg == "--samples" || arg == "--screen")) {
            if (i + 1 >= argc) UsageError(arg + " needs a file name");
            std::string& target = arg == "--samples" ? options.SamplesFile : options.ScreenFile;
            if (!target.empty()) UsageError(arg + " given twice");
            target = argv[++i];
            if (target.empty()) UsageError(arg + " needs a file name");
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
    if (options.Picture.empty()) UsageError("no PICTURE given");
    if (!options.ScreenFile.empty() && !EndsWith(options.ScreenFile, ".pgm") &&
        !EndsWith(options.ScreenFile, ".png"))
        UsageError("the --screen file name must end in .pgm or .png");
    return options;
}

std::vector<uint8_t> ReadPicture(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) FileError("read", name, errno);
    if (!S_ISREG(info.st_mode)) FileError("read", name, S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file");
    std::ifstream in(name, std::ios::binary);
    if (!in) FileError("read", name, errno ? errno : EACCES);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) FileError("read", name, EIO);
    return bytes;
}

// The program's own code path: the services and the decoder as at
// program start, then ShowSplash on "kfxdata.qwt" of the current
// directory, as StartProgram calls it.
void RunShowSplash(Outcome& outcome) {
    ResetServices();
    ResetDecoder();
    LoadScript({});
    SplashSamples = &outcome.Samples;
    ShowSplash(outcome.Status);
    SplashSamples = nullptr;
    // On statuses 1..7 the file is left open for the caller to close.
    if (!DisplayPhaseReached(outcome.Status)) CloseFile();
    outcome.Width = static_cast<uint16_t>(Decoder.FrameHeader.Width);
    outcome.Height = static_cast<uint16_t>(Decoder.FrameHeader.Height);
    // Leaving mode 13 cleared the screen; the services keep its last frame.
    outcome.Screen.assign(LastGraphicsFrame.begin(), LastGraphicsFrame.end());
}

// Runs ShowSplash on a private copy of the picture named kfxdata.qwt.
Outcome DecodeAsProgram(const std::vector<uint8_t>& picture) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cerevane-splash.XXXXXX";
    if (!mkdtemp(pattern.data())) FileError("create a temporary directory in", pattern, errno);
    const std::string directory = pattern;
    const std::string copy = directory + "/" + PictureName;
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        if (!out) {
            unlink(copy.c_str());
            rmdir(directory.c_str());
            FileError("write", copy, errno ? errno : EIO);
        }
    }
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(directory.c_str()) != 0) {
        const int error = errno;
        if (home >= 0) close(home);
        unlink(copy.c_str());
        rmdir(directory.c_str());
        FileError("enter", directory, error);
    }

    Outcome outcome;
    const char* fault = nullptr;
    // A fatal error of a service would end the program (and then wait for
    // a key, which the empty script never gives): a fault, reported as such.
    try {
        RunShowSplash(outcome);
    } catch (const ProgramEnded&) {
        fault = "the services ended the run with a fatal error";
    } catch (const ScriptExhausted&) {
        fault = "the services ended the run with a fatal error";
    } catch (const std::bad_alloc&) {
        fault = "out of memory for the samples of the picture";
    }
    SplashSamples = nullptr;

    const bool back = fchdir(home) == 0;
    close(home);
    unlink(copy.c_str());
    rmdir(directory.c_str());
    if (!back) FileError("return to", "the current directory", errno);
    if (fault) {
        std::fprintf(stderr, "cerevane-splash: %s\n", fault);
        std::exit(ExitInternal);
    }
    return outcome;
}

void WriteSamples(const std::string& name, const Outcome& outcome) {
    std::ofstream out(name, std::ios::binary);
    if (!out) FileError("write", name, errno ? errno : EACCES);
    const SplashSampleRecord& s = outcome.Samples;
    if (!DisplayPhaseReached(outcome.Status)) {
        out << "0 0\n";
    } else {
        out << s.Width << ' ' << s.Height << '\n';
        std::string line;
        for (int32_t y = 0; y < s.Height; ++y) {
            line.clear();
            for (int32_t x = 0; x < s.Width; ++x) {
                if (x > 0) line += ' ';
                line += std::to_string(s.Samples[static_cast<size_t>(y) * static_cast<size_t>(s.Width) +
                                                 static_cast<size_t>(x)]);
            }
            line += '\n';
            out << line;
        }
    }
    out.close();
    if (!out) FileError("write", name, errno ? errno : EIO);
}

// The grey level 0..63 of a pixel: the picture draws with palette entries
// 0..63 only, and ShowSplash loads entry i with level i.
uint8_t GreyLevel(uint8_t index) { return index < 64 ? index : 63; }

void WritePgm(const std::string& name, const std::vector<uint8_t>& screen) {
    std::ofstream out(name, std::ios::binary);
    if (!out) FileError("write", name, errno ? errno : EACCES);
    out << "P5\n" << GraphicsWidth << ' ' << GraphicsHeight << "\n63\n";
    for (uint8_t index : screen) out.put(static_cast<char>(GreyLevel(index)));
    out.close();
    if (!out) FileError("write", name, errno ? errno : EIO);
}

void WritePng(const std::string& name, const std::vector<uint8_t>& screen) {
    std::vector<uint8_t> grey(screen.size());
    for (size_t i = 0; i < screen.size(); ++i)
        grey[i] = Level8(GreyLevel(screen[i]));
    std::string why;
    if (!WriteGreyPng(GraphicsWidth, GraphicsHeight, grey.data(), name, why)) FileError("write", name, why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);
    const Outcome outcome = DecodeAsProgram(ReadPicture(options.Picture));

    std::printf("status %d: %s\n", outcome.Status, StatusMeaning(outcome.Status));
    if (FrameHeaderRead(outcome.Status))
        std::printf("size %ux%u, %lld blocks\n", unsigned{outcome.Width}, unsigned{outcome.Height},
                    static_cast<long long>(outcome.Samples.BlockCount));
    std::fflush(stdout);

    if (!options.SamplesFile.empty()) WriteSamples(options.SamplesFile, outcome);
    if (!options.ScreenFile.empty()) {
        if (EndsWith(options.ScreenFile, ".png"))
            WritePng(options.ScreenFile, outcome.Screen);
        else
            WritePgm(options.ScreenFile, outcome.Screen);
    }
    return outcome.Status == 0 ? ExitShown : ExitNotAccepted;
}
