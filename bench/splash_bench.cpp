// How long the splash decoder takes, and how it compares with
// libjpeg-turbo on the same pictures (bench/make-pictures.sh makes them):
// - ShippedPicture: the shipped 320x200 picture, as the program shows it
//   at start (without the interactive host's pacing), and
//   LibjpegIslow/ShippedPicture, libjpeg-turbo's decoding of it;
// - Cerevane/PICTURE: the whole decoding with every block through the
//   exact inverse DCT, as `cerevane-splash --bench` times it;
// - LibjpegIslow/PICTURE, LibjpegFloat/PICTURE: libjpeg-turbo's grey
//   decoding with its integer and its floating-point inverse DCT;
// - EntropyDecoding/PICTURE: the Huffman decoding of the scan alone;
// - Hostile/PICTURE: pictures made to keep a decoder busy, decided as the
//   program decides them.
// At the end, the ratios of the medians: Cerevane over libjpeg-turbo.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "decoder/block.h"
#include "decoder/entropy.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"
#include "platform/scripted/scripted.h"
#include "services/services.h"

#ifndef CEREVANE_SOURCE_DIR
#error "CEREVANE_SOURCE_DIR must name the source tree"
#endif
#ifndef CEREVANE_BENCH_PICTURES
#error "CEREVANE_BENCH_PICTURES must name the folder of the benchmark pictures"
#endif

namespace {

const char* const Photos[] = {"photo-320x200-q75.jpg",   "photo-320x200-q95.jpg",   "photo-1024x1024-q75.jpg",
                              "photo-1024x1024-q95.jpg", "photo-4096x4096-q75.jpg", "photo-4096x4096-q95.jpg"};
const char* const HostilePictures[] = {
    "hostile-annex-k-random.jpg",   "hostile-longest-ac-few-bytes.jpg", "hostile-longest-ac-zeros.jpg",
    "hostile-longest-ac-random.jpg", "hostile-one-bit-ac-random.jpg",   "hostile-dc-size-40-zeros.jpg",
    "hostile-empty-dc-random.jpg",  "hostile-wide-longest-ac-random.jpg"};

std::string PicturePath(const char* picture) { return std::string(CEREVANE_BENCH_PICTURES "/") + picture; }

// A directory of the build tree where kfxdata.qwt is a link to the
// picture, for ShowSplash; empty when the picture is missing.
std::string SplashDirectory(const char* picture) {
    const std::string path = PicturePath(picture);
    if (access(path.c_str(), R_OK) != 0) return "";
    std::string name = picture;
    name.erase(name.rfind('.'));
    const std::string runs = CEREVANE_BENCH_PICTURES "/as-kfxdata";
    const std::string directory = runs + "/" + name;
    const std::string link = directory + "/kfxdata.qwt";
    mkdir(runs.c_str(), 0755);
    mkdir(directory.c_str(), 0755);
    unlink(link.c_str());
    if (symlink(path.c_str(), link.c_str()) != 0) return "";
    return directory;
}

void ResetProgram() {
    ResetServices();
    ResetDecoder();
    LoadScript({});
}

// ShowSplash from a fresh start, `everyBlock` asking for every block to
// go through the inverse DCT.
int16_t DecodeSplash(bool everyBlock) {
    int16_t status = -1;
    SplashRequest request;
    request.EveryBlock = everyBlock;
    ShowSplash(status, request);
    if (status != SplashOk && status != SplashNoEndOfImage) CloseFile();
    return status;
}

void CountPixels(benchmark::State& state, int64_t pixels) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void TimeSplash(benchmark::State& state, const std::string& directory, bool everyBlock) {
    if (directory.empty() || chdir(directory.c_str()) != 0) {
        state.SkipWithError("no such picture: build the target bench-pictures");
        return;
    }
    int16_t status = -1;
    for (auto _ : state) {
        state.PauseTiming();
        ResetProgram();
        state.ResumeTiming();
        status = DecodeSplash(everyBlock);
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel("status " + std::to_string(status) + ", inverse DCT " + InverseDctPath());
    CountPixels(state, int64_t{Decoder.FrameHeader.Width} * Decoder.FrameHeader.Height);
}


// libjpeg-turbo's decoding of the picture into grey rows, read from the
// file as ours is.
void TimeLibjpeg(benchmark::State& state, const std::string& path, J_DCT_METHOD method) {
    std::vector<JSAMPLE> row;
    int64_t pixels = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("no such picture: build the target bench-pictures");
            return;
        }
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_GRAYSCALE;
        cinfo.dct_method = method;
        jpeg_start_decompress(&cinfo);
        row.resize(cinfo.output_width);
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
        pixels = int64_t{cinfo.output_width} * cinfo.output_height;
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
    CountPixels(state, pixels);
}

// The splash driver up to the scan data; false when the picture is refused.
bool OpenScan() {
    int16_t status = 0;
    return BeginSplash(status) && Decoder.FrameHeader.Width > 0 && Decoder.FrameHeader.Height > 0;
}

// The quantised coefficients of every block of a picture, nothing else.
void EntropyDecoding(benchmark::State& state, const std::string& directory) {
    if (directory.empty() || chdir(directory.c_str()) != 0) {
        state.SkipWithError("no such picture: build the target bench-pictures");
        return;
    }
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetProgram();
        if (!OpenScan()) {
            state.SkipWithError("not a picture the program shows");
            return;
        }
        blocks = int64_t{(Decoder.FrameHeader.Width + 7) / 8} * ((Decoder.FrameHeader.Height + 7) / 8);
        state.ResumeTiming();
        for (int64_t b = 0; b < blocks; ++b) {
            int32_t ZigZagCoef[64] = {};
            DecodeCoefficients(ZigZagCoef);
            benchmark::DoNotOptimize(ZigZagCoef);
        }
        state.PauseTiming();
        CloseFile();
        state.ResumeTiming();
    }
    // Seconds per block, shown with its SI prefix (52n is 52 nanoseconds).
    state.counters["time/block"] = benchmark::Counter(static_cast<double>(blocks),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// Medians of five repetitions.
template <typename Body>
void Register(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

void RegisterPictureBenchmarks() {
    Register("ShippedPicture", [](benchmark::State& s) { TimeSplash(s, CEREVANE_SOURCE_DIR, false); });
    Register("LibjpegIslow/ShippedPicture",
             [](benchmark::State& s) { TimeLibjpeg(s, CEREVANE_SOURCE_DIR "/kfxdata.qwt", JDCT_ISLOW); });
    for (const char* photo : Photos) {
        const std::string directory = SplashDirectory(photo);
        const std::string path = PicturePath(photo);
        Register(std::string("Cerevane/") + photo, [directory](benchmark::State& s) { TimeSplash(s, directory, true); });
        Register(std::string("LibjpegIslow/") + photo, [path](benchmark::State& s) { TimeLibjpeg(s, path, JDCT_ISLOW); });
        Register(std::string("LibjpegFloat/") + photo, [path](benchmark::State& s) { TimeLibjpeg(s, path, JDCT_FLOAT); });
        Register(std::string("EntropyDecoding/") + photo, [directory](benchmark::State& s) { EntropyDecoding(s, directory); });
    }
    for (const char* picture : HostilePictures) {
        const std::string directory = SplashDirectory(picture);
        Register(std::string("Hostile/") + picture, [directory](benchmark::State& s) { TimeSplash(s, directory, false); });
    }
}

// The console output, and the median real time of each benchmark kept
// for the ratios.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median" && !run.error_occurred)
                Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatios(const MedianKeeper& keeper) {
    const auto shipped = keeper.Medians.find("ShippedPicture");
    const auto shippedIslow = keeper.Medians.find("LibjpegIslow/ShippedPicture");
    if (shipped != keeper.Medians.end() && shippedIslow != keeper.Medians.end())
        std::printf("\nThe shipped picture as the program shows it, over libjpeg-turbo islow (medians): %.2fx\n",
                    shipped->second / shippedIslow->second);
    bool header = false;
    for (const char* photo : Photos) {
        const auto ours = keeper.Medians.find(std::string("Cerevane/") + photo);
        const auto islow = keeper.Medians.find(std::string("LibjpegIslow/") + photo);
        const auto fp = keeper.Medians.find(std::string("LibjpegFloat/") + photo);
        if (ours == keeper.Medians.end() || islow == keeper.Medians.end() || fp == keeper.Medians.end()) continue;
        if (!header) std::printf("\nCerevane's time over libjpeg-turbo's (medians):\n%-26s %8s %8s\n", "", "islow", "float");
        header = true;
        std::printf("%-26s %7.2fx %7.2fx\n", photo, ours->second / islow->second, ours->second / fp->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    SelectInverseDctPath(std::getenv("CEREVANE_SIMD"));   // none, double, avx2, avx512; the fastest without
    RegisterPictureBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("inverse DCT", InverseDctPath());
    MedianKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    PrintRatios(keeper);
    benchmark::Shutdown();
    return 0;
}
