// The picture target: the input is the picture file. It is shown through
// the whole splash path (ShowSplash: the open, the marker readers, the
// scan, the drawing, the EOI check) on the headless display, and the
// outcome must be one the splash can have, the same every time.
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/picture_host.h"
#include "fuzz/work_directory.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/support/picture_files.h"

namespace {

// What one showing of the picture left: its status, where the last marker
// check read (after a scan, the EOI check), and what was seen and heard.
struct SplashOutcome {
    int16_t Status = 0;
    bool EndedProgram = false;   // a fatal error of the services ended it
    MarkerCheckRecord LastCheck{};
    int FinalMode = -1;
    SplashSighting Seen;
};

bool SameOutcome(const SplashOutcome& a, const SplashOutcome& b) {
    return a.Status == b.Status && a.EndedProgram == b.EndedProgram && a.LastCheck.Position == b.LastCheck.Position &&
           a.LastCheck.Present == b.LastCheck.Present && a.LastCheck.Bytes[0] == b.LastCheck.Bytes[0] &&
           a.LastCheck.Bytes[1] == b.LastCheck.Bytes[1] && a.FinalMode == b.FinalMode && a.Seen == b.Seen;
}

// The program's start state, then ShowSplash as StartProgram calls it.
SplashOutcome ShowOnce() {
    ResetServices();
    ResetDecoder();
    ResetPictureHost();
    SplashOutcome outcome;
    try {
        ShowSplash(outcome.Status);
    } catch (const ProgramEnded&) {
        outcome.EndedProgram = true;
    }
    CloseFile();
    outcome.LastCheck = LastMarkerCheck;
    outcome.FinalMode = Display.Mode;
    outcome.Seen = PictureHostSighting();
    return outcome;
}

std::string Describe(const SplashOutcome& o) {
    char text[160];
    std::snprintf(text, sizeof text, "status %d, last marker check at byte %d (%d bytes there), %d frames, %d beeps%s",
                  o.Status, o.LastCheck.Position, o.LastCheck.Present, o.Seen.Frames, o.Seen.Beeps,
                  o.EndedProgram ? ", program ended" : "");
    return text;
}

// The drawn frame uses the grey ramp only: levels 0..63 in entries that
// hold their own number as grey.
bool GreyFrame(const SplashSighting& seen) {
    for (uint8_t level : seen.Pixels)
        if (level > 63) return false;
    for (int i = 0; i < 64; ++i) {
        const PaletteEntry& e = seen.Palette[static_cast<size_t>(i)];
        if (e.Red != i || e.Green != i || e.Blue != i) return false;
    }
    return true;
}

// The rules for one outcome on its own.
std::string BrokenRule(const SplashOutcome& o) {
    if (o.EndedProgram) return "a fatal error ended the splash: " + Describe(o);
    if (o.Status < 0 || o.Status > 8) return "status outside 0..8: " + Describe(o);
    const bool displayed = o.Status == 0 || o.Status == 8;
    if (o.FinalMode != 0) return "the splash did not leave the text screen: " + Describe(o);
    if (displayed ? o.Seen.Beeps != 2 : o.Seen.Beeps != 0 || o.Seen.Frames != 0)
        return "beeps or frames that the status does not have: " + Describe(o);
    if (o.Seen.Frames > 0 && !GreyFrame(o.Seen)) return "a colour outside the grey ramp: " + Describe(o);
    if (o.Status != 0 && SplashFailureFinding(o.Status).empty()) return "a failure with no finding: " + Describe(o);
    return "";
}

}  // namespace

std::string RunPictureInput(const uint8_t* data, size_t size) {
    const InWorkDirectory inWorkDirectory;
    WriteFile("kfxdata.qwt", std::vector<unsigned char>(data, data + size));
    const SplashOutcome first = ShowOnce();
    const std::string broken = BrokenRule(first);
    if (!broken.empty()) return broken;
    const SplashOutcome again = ShowOnce();
    if (!SameOutcome(first, again)) return "the same bytes shown twice differ: " + Describe(first) + " / " + Describe(again);
    return "";
}
