// TARGET_replay [--repeat N] PATH...
//
// Runs stored inputs through one fuzz target (named by
// CEREVANE_FUZZ_ENTRY) without libFuzzer: every file given, and every
// file in a directory given. Prints each rule an input broke and the
// slowest input, by the median of N timed runs (N = 1 unless --repeat).
// Exit code 0 when every input kept every rule, 1 when one broke a rule,
// 2 for a usage error or a path that cannot be read. The tests replay the
// committed corpora and findings with it; the coverage script too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

struct Input {
    std::string Path;
    std::vector<uint8_t> Bytes;
};

bool Load(const fs::path& path, std::vector<Input>& inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    inputs.push_back({path.string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    return true;
}

// The files of each path; a directory's in name order, so runs compare.
bool Collect(const std::vector<std::string>& paths, std::vector<Input>& inputs) {
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            if (!Load(path, inputs)) return false;
            continue;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (error) return false;
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (!Load(file, inputs)) return false;
    }
    return true;
}

double MedianSeconds(const Input& input, int repeat) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        CEREVANE_FUZZ_ENTRY(input.Bytes.data(), input.Bytes.size());
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every input once: the rules each broke, printed; how many broke one.
int BrokenRules(const std::vector<Input>& inputs) {
    int broken = 0;
    for (const Input& input : inputs) {
        const std::string rule = CEREVANE_FUZZ_ENTRY(input.Bytes.data(), input.Bytes.size());
        if (rule.empty()) continue;
        ++broken;
        std::printf("%s: rule broken: %s\n", input.Path.c_str(), rule.c_str());
    }
    return broken;
}

void PrintSlowest(const std::vector<Input>& inputs, int repeat) {
    const Input* slowest = nullptr;
    double slowestTime = -1;
    for (const Input& input : inputs) {
        const double time = MedianSeconds(input, repeat);
        if (time > slowestTime) {
            slowestTime = time;
            slowest = &input;
        }
    }
    if (slowest != nullptr)
        std::printf("slowest: %s, %zu bytes, median %.3f ms of %d runs\n", slowest->Path.c_str(),
                    slowest->Bytes.size(), slowestTime * 1e3, repeat);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            paths.push_back(arg);
    }
    std::vector<Input> inputs;
    if (paths.empty() || !Collect(paths, inputs)) {
        std::fprintf(stderr, "usage: %s [--repeat N] PATH...  (every PATH a readable file or directory)\n", argv[0]);
        return 2;
    }
    const int broken = BrokenRules(inputs);
    PrintSlowest(inputs, repeat);
    std::printf("%zu inputs, %d broke a rule\n", inputs.size(), broken);
    return broken == 0 ? 0 : 1;
}
