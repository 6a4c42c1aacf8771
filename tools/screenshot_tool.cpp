// cerevane-screenshot [--keys KEYS] [--splash] [--force] OUTPUT.png
//
// Runs the whole program in the current directory (beside its
// kfxdata.qwt) on the headless display, typing KEYS one by one each time
// it waits for a key, and writes the screen as the window shows it once
// the keys are used up and the program waits again, or has ended. For the
// README's pictures and for tests of the window.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cerevane_version.h"
#include "decoder/splash.h"
#include "frontend/frontend.h"
#include "platform/raster/png_file.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "tools/output_file.h"

namespace {

constexpr int ExitWritten = 0, ExitUsage = 2;

const char* const Usage =
    "usage: cerevane-screenshot [--keys KEYS] [--splash] [--force] OUTPUT.png | --help | --version\n"
    "  Runs cerevane here on a headless display, types KEYS one at a time\n"
    "  whenever it waits for a key, and writes the screen once they are\n"
    "  used up (or the program has ended) as OUTPUT.png (- writes it to\n"
    "  standard output).\n"
    "  --keys KEYS  characters as typed, and {Enter} {Esc} {Backspace} {Tab}\n"
    "               {F1}..{F10} {Up} {Down} {Left} {Right} {Home} {End}\n"
    "               {PgUp} {PgDn} {Ins} {Del} {Ctrl-C} {Ctrl-Break}\n"
    "  --splash     the last frame the program presented instead: the\n"
    "               splash picture\n"
    "  --force      overwrite OUTPUT.png even when it is not a PNG (an\n"
    "               empty file or an earlier PNG is overwritten anyway)\n";

struct NamedKey {
    const char* Name;
    Key Value;
};

constexpr NamedKey NamedKeys[] = {
    {"Enter", CharKey(EnterChar)}, {"Esc", CharKey(EscChar)},     {"Backspace", CharKey(BackspaceChar)},
    {"Tab", CharKey('\t')},        {"Up", ScanKey(ScanUp)},       {"Down", ScanKey(ScanDown)},
    {"Left", ScanKey(ScanLeft)},   {"Right", ScanKey(ScanRight)}, {"Home", ScanKey(ScanHome)},
    {"End", ScanKey(ScanEnd)},     {"PgUp", ScanKey(ScanPgUp)},   {"PgDn", ScanKey(ScanPgDn)},
    {"Ins", ScanKey(ScanIns)},     {"Del", ScanKey(ScanDel)},     {"Ctrl-C", CharKey(CtrlC)},
    {"Ctrl-Break", CtrlBreakKey},
};

// Says what is wrong with the command line; the exit code for it.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "cerevane-screenshot: %s\n%s", why.c_str(), Usage);
    return ExitUsage;
}

bool KeyNamed(const std::string& name, Key& key) {
    for (const NamedKey& named : NamedKeys)
        if (name == named.Name) {
            key = named.Value;
            return true;
        }
    for (int n = 1; n <= ScanF10 - ScanF1 + 1; ++n)
        if (name == "F" + std::to_string(n)) {
            key = ScanKey(static_cast<uint8_t>(ScanF1 + n - 1));
            return true;
        }
    return false;
}

// One burst a key: each arrives when the program next waits, as typed by
// a person who looks at the screen first. False, with the rest of the
// keys in `unknown`, at a name that is no key.
bool ParseKeys(const std::string& keys, std::vector<ScriptBurst>& script, std::string& unknown) {
    for (size_t i = 0; i < keys.size(); ++i) {
        Key key = CharKey(static_cast<uint8_t>(keys[i]));
        if (keys[i] == '{') {
            const size_t close = keys.find('}', i);
            if (close == std::string::npos || !KeyNamed(keys.substr(i + 1, close - i - 1), key)) {
                unknown = keys.substr(i);
                return false;
            }
            i = close;
        }
        script.push_back(Pressed({key}));
    }
    return true;
}

}  // namespace

namespace {

struct Options {
    std::string Keys;
    std::string Output;
    bool Splash = false;
    bool Force = false;
};

// Reads the command line into `options`; false when the tool is to end
// at once with `exitCode` (--help, --version, a usage error).
bool ParseArguments(int argc, char** argv, Options& options, int& exitCode) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            exitCode = ExitWritten;
            return false;
        }
        if (arg == "--version") {
            std::printf("cerevane-screenshot %s\n", CEREVANE_VERSION);
            exitCode = ExitWritten;
            return false;
        }
        if (arg == "--keys" && i + 1 < argc) {
            options.Keys = argv[++i];
        } else if (arg == "--splash") {
            options.Splash = true;
        } else if (arg == "--force") {
            options.Force = true;
        } else if (arg.empty() || (arg[0] == '-' && !IsStandardOutput(arg)) || !options.Output.empty()) {
            exitCode = UsageError("unexpected argument " + arg);
            return false;
        } else {
            options.Output = arg;
        }
    }
    if (options.Output.empty()) {
        exitCode = UsageError("no OUTPUT.png given");
        return false;
    }
    if (!IsStandardOutput(options.Output) && !NameEndsWith(options.Output, ".png")) {
        exitCode = UsageError("the OUTPUT file name must end in .png");
        return false;
    }
    return true;
}

// A file may be replaced when it is not there, is empty or is a PNG
// already: anything else may be someone's work.
bool MayOverwrite(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return true;
    char signature[8] = {};
    in.read(signature, sizeof signature);
    return in.gcount() == 0 || (in.gcount() == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0);
}

// Before the program runs: the output may be written, and is not the
// picture the program reads (nor the empty one it may create).
bool OutputAllowed(const Options& options) {
    std::string why;
    if (!CheckOutput(options.Output, {SplashFileName}, why)) {
        std::fprintf(stderr, "cerevane-screenshot: cannot write %s: %s\n", options.Output.c_str(), why.c_str());
        return false;
    }
    if (!IsStandardOutput(options.Output) && !options.Force && !MayOverwrite(options.Output)) {
        std::fprintf(stderr, "cerevane-screenshot: %s is not a PNG; give --force to overwrite it\n",
                     options.Output.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int exitCode = 0;
    if (!ParseArguments(argc, argv, options, exitCode)) return exitCode;
    std::vector<ScriptBurst> script;
    std::string unknown;
    if (!ParseKeys(options.Keys, script, unknown)) return UsageError("unknown key in " + unknown);
    if (!OutputAllowed(options)) return ExitUsage;
    LoadScript(script);
    if (options.Splash) ScriptKeepsLastFrame();
    try {
        RunProgram();
    } catch (const ScriptExhausted&) {
        // The program waits for a key: the screen is the one to show.
    }
    if (options.Splash && ScriptedFrames() == 0) {
        std::fprintf(stderr, "cerevane-screenshot: the program showed no picture (is kfxdata.qwt here?)\n");
        return ExitUsage;
    }
    const std::vector<uint8_t> png = ScreenPng(options.Splash ? ScriptedLastFrame() : Display);
    std::string why = "the PNG could not be made";
    if (png.empty() || !WriteOutput(options.Output, png, why)) {
        std::fprintf(stderr, "cerevane-screenshot: cannot write %s: %s\n", options.Output.c_str(), why.c_str());
        return ExitUsage;
    }
    return ExitWritten;
}
