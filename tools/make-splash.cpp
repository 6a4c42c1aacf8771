// cerevane-make-splash [--force] OUTPUT: draws the splash picture (the
// name "Cerevane" over a calm gradient) and writes it as a 320x200
// baseline grey-scale JFIF in the layout the program reads. The drawing
// uses only + - * / and sqrt, all exactly rounded, so the same build of
// the tool and of libjpeg gives the same bytes on every run.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cerevane_version.h"
#include "tools/jfif_encoder.h"
#include "tools/output_file.h"

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
constexpr int Quality = 90;

// ---- the lettering ----
// Glyphs are strokes along centre lines, in design units: baseline at
// y = 0, y upwards, x-height about 40, capital height about 52, stroke
// width 8.5.
constexpr double StrokeHalf = 4.25;

// A straight stroke (round caps), or a circular arc running
// counter-clockwise from direction (sx, sy) to direction (ex, ey) about
// (cx, cy); equal directions make a full circle.
struct Stroke {
    bool Arc = false;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;   // line: end points; arc: centre in X0, Y0, radius in X1
    double Sx = 0, Sy = 0, Ex = 0, Ey = 0;
};

Stroke Line(double x0, double y0, double x1, double y1) { return {false, x0, y0, x1, y1, 0, 0, 0, 0}; }
Stroke Arc(double cx, double cy, double r, double sx, double sy, double ex, double ey) {
    return {true, cx, cy, r, 0, sx, sy, ex, ey};
}

// A monotone stand-in for the angle of (x, y), 0 <= a < 4 for one turn
// counter-clockwise from the positive x axis (the "diamond angle").
double DiamondAngle(double x, double y) {
    if (y >= 0) return x >= 0 ? y / (x + y) : 1 - x / (-x + y);
    return x < 0 ? 2 - y / (-x - y) : 3 + x / (x - y);
}

double Turn(double from, double to) {
    const double a = to - from;
    return a < 0 ? a + 4 : a;
}

bool WithinArc(const Stroke& s, double dx, double dy) {
    const double start = DiamondAngle(s.Sx, s.Sy);
    const double span = Turn(start, DiamondAngle(s.Ex, s.Ey));
    return span == 0 || Turn(start, DiamondAngle(dx, dy)) <= span;
}

double Distance(double ax, double ay, double bx, double by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// The point of the arc's circle in direction (dx, dy) from its centre.
void OnCircle(const Stroke& s, double dx, double dy, double& x, double& y) {
    const double n = std::sqrt(dx * dx + dy * dy);
    x = s.X0 + s.X1 * dx / n;
    y = s.Y0 + s.X1 * dy / n;
}

// Distance from (x, y) to the centre line of the stroke.
double DistanceTo(const Stroke& s, double x, double y) {
    if (!s.Arc) {
        const double vx = s.X1 - s.X0, vy = s.Y1 - s.Y0;
        double t = ((x - s.X0) * vx + (y - s.Y0) * vy) / (vx * vx + vy * vy);
        t = std::clamp(t, 0.0, 1.0);
        return Distance(x, y, s.X0 + t * vx, s.Y0 + t * vy);
    }
    const double dx = x - s.X0, dy = y - s.Y0;
    if ((dx != 0 || dy != 0) && WithinArc(s, dx, dy))
        return std::fabs(std::sqrt(dx * dx + dy * dy) - s.X1);
    double px, py, qx, qy;
    OnCircle(s, s.Sx, s.Sy, px, py);
    OnCircle(s, s.Ex, s.Ey, qx, qy);
    return std::min(Distance(x, y, px, py), Distance(x, y, qx, qy));
}

// Geometric sans-serif letters, left side bearing at x = 0.
const std::vector<Stroke> GlyphC = {Arc(26, 26, 22.5, 1, 1.05, 1, -1.05)};
const std::vector<Stroke> GlyphE = {Arc(20, 20, 16.5, 1, 0, 1, -0.85), Line(3.5, 20, 36.5, 20)};
const std::vector<Stroke> GlyphR = {Line(3.5, 0, 3.5, 36.5), Arc(18.5, 21.5, 15, 1, 1.15, -1, 0)};
const std::vector<Stroke> GlyphV = {Line(3.5, 36.5, 18.5, 3.5), Line(18.5, 3.5, 33.5, 36.5)};
const std::vector<Stroke> GlyphA = {Arc(20, 20, 16.5, 1, 0, 1, 0), Line(36.5, 0, 36.5, 36.5)};
const std::vector<Stroke> GlyphN = {Line(3.5, 0, 3.5, 36.5), Arc(20, 20, 16.5, 1, 0, -1, 0),
                                    Line(36.5, 20, 36.5, 0)};

// The horizontal extent of a glyph's centre lines.
void Extent(const std::vector<Stroke>& glyph, double& left, double& right) {
    left = 1e9;
    right = -1e9;
    auto take = [&](double x) { left = std::min(left, x); right = std::max(right, x); };
    for (const Stroke& s : glyph) {
        if (!s.Arc) {
            take(s.X0);
            take(s.X1);
            continue;
        }
        double x, y;
        OnCircle(s, s.Sx, s.Sy, x, y);
        take(x);
        OnCircle(s, s.Ex, s.Ey, x, y);
        take(x);
        if (WithinArc(s, 1, 0)) take(s.X0 + s.X1);
        if (WithinArc(s, -1, 0)) take(s.X0 - s.X1);
    }
}

// The word set in one line: every stroke moved to its letter's place,
// letters a fixed gap apart (between the edges of their ink).
std::vector<Stroke> SetWord(double& width) {
    const std::vector<const std::vector<Stroke>*> word = {&GlyphC, &GlyphE, &GlyphR, &GlyphE,
                                                          &GlyphV, &GlyphA, &GlyphN, &GlyphE};
    constexpr double Gap = 7;
    std::vector<Stroke> strokes;
    double pen = 0;
    for (const std::vector<Stroke>* glyph : word) {
        double left, right;
        Extent(*glyph, left, right);
        const double shift = pen - (left - StrokeHalf);
        for (Stroke s : *glyph) {
            s.X0 += shift;
            if (!s.Arc) s.X1 += shift;
            strokes.push_back(s);
        }
        pen = shift + right + StrokeHalf + Gap;
    }
    width = pen - Gap;
    return strokes;
}

double DistanceToWord(const std::vector<Stroke>& strokes, double x, double y) {
    double d = 1e9;
    for (const Stroke& s : strokes) d = std::min(d, DistanceTo(s, x, y));
    return d;
}

// ---- the picture ----

// Sample 0..255 (8-bit) of a grey value given as a real number.
uint8_t ToSample(double v) { return static_cast<uint8_t>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5)); }

RawImage DrawSplash() {
    double wordWidth = 0;
    const std::vector<Stroke> word = SetWord(wordWidth);
    constexpr double TextWidth = 262;   // pixels
    const double scale = TextWidth / wordWidth;
    const double left = (PictureWidth - TextWidth) / 2;
    constexpr double Baseline = 112;    // pixel row of the baseline
    constexpr double RuleY = 130.5, RuleHalfLength = 96, RuleHalfWidth = 0.6;
    const double half = StrokeHalf * scale;

    RawImage image;
    image.Width = PictureWidth;
    image.Height = PictureHeight;
    image.Samples.resize(static_cast<size_t>(PictureWidth * PictureHeight));
    for (int py = 0; py < PictureHeight; ++py) {
        for (int px = 0; px < PictureWidth; ++px) {
            const double x = px + 0.5, y = py + 0.5;
            // Background: a dusk-like fall from the top, and a soft light
            // behind the name.
            const double t = y / PictureHeight;
            double v = 78 - 50 * t;
            const double gx = (x - 160) / 150, gy = (y - 100) / 70;
            v += 42 / (1 + 2.5 * (gx * gx + gy * gy));

            // Soft shadow of the name, down and to the right.
            const double ds =
                DistanceToWord(word, (x - 2.5 - left) / scale, (Baseline - (y - 2.5)) / scale) * scale;
            const double shadow = std::clamp((half + 2.5 - ds) / 4, 0.0, 1.0);
            v *= 1 - 0.45 * shadow * shadow;

            // A thin rule under the name, fading towards its ends.
            const double rx = (x - 160) / RuleHalfLength;
            if (rx > -1 && rx < 1) {
                const double cover = std::clamp(RuleHalfWidth + 0.5 - std::fabs(y - RuleY), 0.0, 1.0);
                const double fade = (1 - rx * rx) * (1 - rx * rx);
                v += (170 - v) * cover * fade;
            }

            // The name, its edges smoothed over one pixel.
            const double d = DistanceToWord(word, (x - left) / scale, (Baseline - y) / scale) * scale;
            const double ink = std::clamp(half + 0.5 - d, 0.0, 1.0);
            v += (238 - v) * ink;

            image.Samples[static_cast<size_t>(py * PictureWidth + px)] = ToSample(v);
        }
    }
    return image;
}

// ---- the command line ----

constexpr int ExitWritten = 0, ExitFailed = 1, ExitUsage = 2;

const char* const UsageLine = "usage: cerevane-make-splash [--force] OUTPUT   (--help tells more)\n";
const char* const Help =
    "usage: cerevane-make-splash [--force] OUTPUT\n"
    "  Writes the splash picture that cerevane shows at start (ship it as\n"
    "  kfxdata.qwt): 320x200, baseline grey-scale JFIF.\n"
    "  OUTPUT   the file to write (a regular file, replaced once the picture\n"
    "           is complete); - writes to standard output\n"
    "  --force  overwrite OUTPUT even when it is not a splash picture (an\n"
    "           empty file or an earlier splash picture is overwritten anyway)\n"
    "  --version, --help\n"
    "  Exit code: 0 written, 1 not written, 2 usage error.\n";

struct Options {
    std::string Output;
    bool Force = false;
    bool Help = false, Version = false;
};

// False with the reason when the command line makes no sense.
bool ParseArguments(int argc, char** argv, Options& options, std::string& why) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") optionsEnded = true;
            else if (arg == "--force") options.Force = true;
            else if (arg == "--help" || arg == "-h") options.Help = true;
            else if (arg == "--version") options.Version = true;
            else {
                why = "unknown option " + arg;
                return false;
            }
            continue;
        }
        if (!options.Output.empty()) {
            why = "one OUTPUT only";
            return false;
        }
        options.Output = arg;
    }
    if (options.Output.empty() && !options.Help && !options.Version) {
        why = "no OUTPUT given";
        return false;
    }
    return true;
}

// A regular file may be replaced when it is not there, is empty or holds
// a splash picture already: anything else may be someone's work.
bool MayOverwrite(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || info.st_size == 0) return true;
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CheckSplashLayout(bytes, 1).empty();
}

int MakeSplash(const Options& options) {
    const std::string& name = options.Output;
    std::string why;
    if (!CheckOutput(name, {}, why)) {
        std::fprintf(stderr, "cerevane-make-splash: cannot write %s: %s\n", name.c_str(), why.c_str());
        return ExitFailed;
    }
    if (!IsStandardOutput(name) && !options.Force && !MayOverwrite(name)) {
        std::fprintf(stderr, "cerevane-make-splash: %s is not a splash picture; give --force to overwrite it\n",
                     name.c_str());
        return ExitFailed;
    }
    const std::vector<uint8_t> jpeg = EncodeJfif(DrawSplash(), Quality);
    const std::string wrong = CheckSplashLayout(jpeg, 1);
    if (!wrong.empty()) {
        std::fprintf(stderr, "cerevane-make-splash: libjpeg's output does not fit: %s\n", wrong.c_str());
        return ExitFailed;
    }
    if (!WriteOutput(name, jpeg, why)) {
        std::fprintf(stderr, "cerevane-make-splash: cannot write %s: %s\n", name.c_str(), why.c_str());
        return ExitFailed;
    }
    // With the picture on standard output, the report goes to standard error.
    const bool standard = IsStandardOutput(name);
    std::fprintf(standard ? stderr : stdout, "cerevane-make-splash: wrote %s: %zu bytes, %dx%d baseline grey JFIF\n",
                 standard ? "standard output" : name.c_str(), jpeg.size(), PictureWidth, PictureHeight);
    return ExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string why;
    if (!ParseArguments(argc, argv, options, why)) {
        std::fprintf(stderr, "cerevane-make-splash: %s\n%s", why.c_str(), UsageLine);
        return ExitUsage;
    }
    if (options.Help) {
        std::fputs(Help, stdout);
        return ExitWritten;
    }
    if (options.Version) {
        std::printf("cerevane-make-splash %s\n", CEREVANE_VERSION);
        return ExitWritten;
    }
    return MakeSplash(options);
}
