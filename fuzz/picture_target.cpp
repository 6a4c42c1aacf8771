// The picture target: the input is the picture file. It is shown through
// the whole splash path (ShowSplash: the open, the marker readers, the
// scan, the drawing, the EOI check) on the headless display, and the
// outcome must be one the splash can have and the same every time:
// - status 0..8, no fatal error, the text screen at the end, two beeps
//   and the 320x200 frames only when the picture was displayed, the frame
//   in the grey ramp, a finding to report for a refused picture;
// - the same bytes shown twice give the same status, screen, beeps and
//   position of the last marker check (the EOI check after a scan); the
//   second time is the full decoding (every block through the inverse
//   DCT, every sample kept) when the first could leave work out (a frame
//   past the screen, of at most FullDecodeBlocks blocks). A displayed
//   frame larger than that is shown once as it is; the two showings are
//   those of a copy with the same header and data but the frame cropped
//   to one block past the screen each way, so that every input is decided
//   in well under a second;
// - every block's coefficients give the same samples on every inverse
//   DCT path this CPU runs (as CEREVANE_SIMD forces them), so that every
//   path shows the same screen;
// - the fast entropy decoder gives every block's coefficients and its
//   final position as the slow form does (reading byte by byte, searching
//   the code lists linearly);
// - the splash tool's way with threads (the inverse DCT on workers) gives
//   the same status, samples and screen as the program's one thread, for
//   pictures of at most FullDecodeBlocks blocks.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/block.h"
#include "decoder/entropy.h"
#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "decoder/splash_threads.h"
#include "decoder/state.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/work_directory.h"
#include "platform/scripted/scripted.h"
#include "services/display.h"
#include "services/services.h"
#include "tests/decoder/idct_paths.h"
#include "tests/support/picture_files.h"
#include "tests/support/slow_entropy.h"
#include "tests/support/splash_samples.h"

namespace {

// Larger frames are decoded in full only with the work left out (the
// full decoding of a 32767 x 32767 frame takes minutes), and only their
// first blocks go through every inverse DCT path. A frame cropped to one
// block past the screen each way still has work to leave out, and fits.
constexpr int16_t CropWidth = GraphicsWidth + 8, CropHeight = GraphicsHeight + 8;
constexpr int64_t FullDecodeBlocks = int64_t{(CropWidth + 7) / 8} * ((CropHeight + 7) / 8);
// Blocks compared with the slow entropy decoder, which searches up to
// 3072 code entries per symbol.
constexpr int SlowBlocks = 64;

// What one showing of the picture left: its status, where the last marker
// check read (after a scan, the EOI check), and what was seen and heard.
struct SplashOutcome {
    int16_t Status = 0;
    bool EndedProgram = false;   // a fatal error of the services ended it
    MarkerCheckRecord LastCheck{};
    int FinalMode = -1;
    int Frames = 0;
    int Beeps = 0;
    EmulatedDisplay LastFrame;   // as the last 320x200 frame presented showed it
    int16_t Width = 0, Height = 0;   // X and Y of the frame header
    int64_t FrameBlocks = 0;     // blocks the frame header asks for
    bool PastTheScreen = false;  // the frame reaches beyond the 320x200 screen
};

bool Displayed(const SplashOutcome& o) { return o.Status == SplashOk || o.Status == SplashNoEndOfImage; }

bool SamePalette(const std::array<PaletteEntry, 256>& a, const std::array<PaletteEntry, 256>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue) return false;
    return true;
}

bool SameOutcome(const SplashOutcome& a, const SplashOutcome& b) {
    return a.Status == b.Status && a.EndedProgram == b.EndedProgram && a.LastCheck.Position == b.LastCheck.Position &&
           a.LastCheck.Present == b.LastCheck.Present && a.LastCheck.Bytes[0] == b.LastCheck.Bytes[0] &&
           a.LastCheck.Bytes[1] == b.LastCheck.Bytes[1] && a.FinalMode == b.FinalMode && a.Frames == b.Frames &&
           a.Beeps == b.Beeps && a.LastFrame.Pixels == b.LastFrame.Pixels &&
           SamePalette(a.LastFrame.Palette, b.LastFrame.Palette);
}

// The first pixel where two outcomes' screens differ, if any.
std::string ScreenDifference(const SplashOutcome& a, const SplashOutcome& b) {
    for (size_t i = 0; i < a.LastFrame.Pixels.size(); ++i)
        if (a.LastFrame.Pixels[i] != b.LastFrame.Pixels[i])
            return ", the screens differ at x " + std::to_string(i % GraphicsWidth) + ", y " +
                   std::to_string(i / GraphicsWidth);
    return "";
}

std::string Describe(const SplashOutcome& o) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "status %d, last marker check at byte %d (%d bytes there), %d frames, %d beeps%s, inverse DCT %s",
                  o.Status, o.LastCheck.Position, o.LastCheck.Present, o.Frames, o.Beeps,
                  o.EndedProgram ? ", program ended" : "", InverseDctPath());
    return text;
}

int64_t FrameBlocks() {
    auto covering = [](int16_t n) { return n > 0 ? (int64_t{n} + 7) / 8 : 0; };
    return covering(Decoder.FrameHeader.Width) * covering(Decoder.FrameHeader.Height);
}

// The program's start state, with the given inverse DCT path, on a host
// where no key ever comes (a fatal error's ending ends the program at
// once) and the last frame presented is kept.
void StartAfresh(const char* path) {
    ResetServices();
    ResetDecoder();
    LoadScript({});
    ScriptEndsInHangUp();
    ScriptKeepsLastFrame();
    SelectInverseDctPath(path);
}

// The decoding as StartProgram runs it, from the start state (`full`:
// every block reconstructed, every sample kept), and what it left.
SplashOutcome ShowOnce(const char* path, bool full) {
    StartAfresh(path);
    SplashOutcome outcome;
    try {
        if (full) {
            outcome.Status = ShowSplashGathering().Status;
        } else {
            ShowSplash(outcome.Status);
        }
    } catch (const ProgramEnded&) {
        outcome.EndedProgram = true;
    }
    CloseFile();
    outcome.LastCheck = Decoder.LastMarkerCheck;
    outcome.FinalMode = Display.Mode;
    outcome.Frames = ScriptedFrames();
    outcome.Beeps = ScriptedBeeps();
    outcome.LastFrame = ScriptedLastFrame();
    outcome.Width = Decoder.FrameHeader.Width;
    outcome.Height = Decoder.FrameHeader.Height;
    outcome.FrameBlocks = FrameBlocks();
    outcome.PastTheScreen = Decoder.FrameHeader.Width > GraphicsWidth || Decoder.FrameHeader.Height > GraphicsHeight;
    return outcome;
}

// The inverse DCT paths this CPU runs, the fastest (the one the program
// takes) first.
const std::vector<const char*>& Paths() {
    static const std::vector<const char*> paths = [] {
        std::vector<const char*> runnable;
        for (auto path = IdctPaths.rbegin(); path != IdctPaths.rend(); ++path)
            if (SelectIfRuns(*path)) runnable.push_back(path->Request);
        return runnable;
    }();
    return paths;
}

// The drawn frame uses the grey ramp only: levels 0..63 in entries that
// hold their own number as grey.
bool GreyFrame(const EmulatedDisplay& frame) {
    for (uint8_t level : frame.Pixels)
        if (level > 63) return false;
    for (int i = 0; i < 64; ++i) {
        const PaletteEntry& e = frame.Palette[static_cast<size_t>(i)];
        if (e.Red != i || e.Green != i || e.Blue != i) return false;
    }
    return true;
}

// The rules for one outcome on its own.
std::string OutcomeRule(const SplashOutcome& o) {
    if (o.EndedProgram) return "a fatal error ended the splash: " + Describe(o);
    if (o.Status < SplashOk || o.Status > SplashNoEndOfImage) return "status outside 0..8: " + Describe(o);
    if (o.FinalMode != 0) return "the splash did not leave the text screen: " + Describe(o);
    if (Displayed(o) ? o.Beeps != 2 : o.Beeps != 0 || o.Frames != 0)
        return "beeps or frames that the status does not have: " + Describe(o);
    if (o.Frames > 0 && !GreyFrame(o.LastFrame)) return "a colour outside the grey ramp: " + Describe(o);
    if (o.Status != SplashOk && SplashFailureFinding(o.Status).empty()) return "a failure with no finding: " + Describe(o);
    return "";
}

// The same bytes again: in full (every block reconstructed, every sample
// kept, nothing left out) when there is work to leave out, else as the
// first time.
std::string AgainRule(const SplashOutcome& first) {
    const bool full = Displayed(first) && first.PastTheScreen && first.FrameBlocks <= FullDecodeBlocks;
    const SplashOutcome again = ShowOnce(Paths().front(), full);
    if (SameOutcome(first, again)) return "";
    return std::string(full ? "leaving work out changes the outcome: " : "the same bytes shown twice differ: ") +
           Describe(first) + " / " + Describe(again) + ScreenDifference(first, again);
}

// From the start state, the headers read: true when there is a scan to
// decode, the file's position at its first byte.
bool ScanBegun() {
    StartAfresh(Paths().front());
    int16_t status = 0;
    return BeginSplash(status);
}

// Where the scan's data begins, 0 when the headers are not accepted.
int32_t ScanStart() {
    const int32_t start = ScanBegun() ? GetPosition() : 0;
    CloseFile();
    return start;
}

int16_t WordAt(const std::vector<uint8_t>& file, size_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(file[i] << 8 | file[i + 1]));
}

void PutWord(std::vector<uint8_t>& file, size_t i, int16_t value) {
    file[i] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    file[i + 1] = static_cast<uint8_t>(value & 0xFF);
}

// The picture file with the frame cropped to at most CropWidth x
// CropHeight: the frame header's Y and X replaced, every other byte as it
// was. The SOF0 segment is the one (B.2.2: FF C0, Lf, P, Y, X) whose
// replacement leaves the headers read as before but for the frame size.
bool CropFrame(const std::vector<uint8_t>& file, const SplashOutcome& first, std::vector<uint8_t>& cropped) {
    const int32_t start = ScanStart();
    const int16_t width = std::min(first.Width, CropWidth), height = std::min(first.Height, CropHeight);
    for (size_t i = 0; i + 9 <= file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] != 0xC0 || WordAt(file, i + 5) != first.Height ||
            WordAt(file, i + 7) != first.Width)
            continue;
        cropped = file;
        PutWord(cropped, i + 5, height);
        PutWord(cropped, i + 7, width);
        WriteFile(SplashFileName, cropped);
        const bool same = ScanStart() == start && Decoder.FrameHeader.Width == width && Decoder.FrameHeader.Height == height;
        WriteFile(SplashFileName, file);
        if (same) return true;
    }
    return false;
}

// AgainRule for a displayed frame too large to decode twice: over the
// cropped copy, which shows what leaving work out would change.
std::string CroppedAgainRule(const std::vector<uint8_t>& file, const SplashOutcome& first) {
    std::vector<uint8_t> cropped;
    if (!CropFrame(file, first, cropped)) return "no frame header to crop: " + Describe(first);
    WriteFile(SplashFileName, cropped);
    const SplashOutcome croppedFirst = ShowOnce(Paths().front(), false);
    std::string broken = OutcomeRule(croppedFirst);
    if (broken.empty()) broken = AgainRule(croppedFirst);
    WriteFile(SplashFileName, file);
    if (broken.empty()) return "";
    return "the frame cropped to " + std::to_string(croppedFirst.Width) + "x" + std::to_string(croppedFirst.Height) +
           ": " + broken;
}

// One block's coefficients through the inverse DCT on every path; "" when
// all give the same samples.
std::string SamePathsRule(const int32_t (&coefficients)[8][8], int64_t block) {
    int32_t first[8][8];
    for (const char* path : Paths()) {
        std::copy(&coefficients[0][0], &coefficients[0][0] + 64, &Decoder.CoefBlock[0][0]);
        SelectInverseDctPath(path);
        InverseDct();
        if (path == Paths().front())
            std::copy(&Decoder.CoefBlock[0][0], &Decoder.CoefBlock[0][0] + 64, &first[0][0]);
        else if (!std::equal(&first[0][0], &first[0][0] + 64, &Decoder.CoefBlock[0][0]))
            return std::string("the inverse DCT path ") + InverseDctPath() + " gives other samples than " +
                   Paths().front() + " at block " + std::to_string(block);
    }
    return "";
}

// The scan's blocks (up to FullDecodeBlocks), each block's coefficients
// through the inverse DCT on every path: the same samples on all. A run
// of blocks with the same coefficients (past the end of the data, most
// often) is checked once.
std::string IdctPathsRule() {
    int16_t status = 0;
    std::string broken;
    if (ScanBegun()) {
        const int64_t blocks = std::min(FrameBlocks(), FullDecodeBlocks);
        int32_t previous[8][8] = {};
        for (int64_t block = 0; block < blocks && broken.empty(); ++block) {
            DecodeBlockCoefficients(status);
            int32_t coefficients[8][8];
            std::copy(&Decoder.CoefBlock[0][0], &Decoder.CoefBlock[0][0] + 64, &coefficients[0][0]);
            if (block > 0 && std::equal(&previous[0][0], &previous[0][0] + 64, &coefficients[0][0])) continue;
            broken = SamePathsRule(coefficients, block);
            std::copy(&coefficients[0][0], &coefficients[0][0] + 64, &previous[0][0]);
        }
    }
    CloseFile();
    return broken;
}

// The scan's first blocks, decoded by the fast decoder and by the slow
// form side by side from where the scan header leaves the file, and the
// position each comes to.
std::string EntropyRule(const std::vector<uint8_t>& file) {
    std::string broken;
    if (ScanBegun()) {
        SlowReader slow(file, static_cast<size_t>(GetPosition() - 1));
        const int64_t blocks = std::min<int64_t>(FrameBlocks(), SlowBlocks);
        for (int64_t block = 0; block < blocks && broken.empty(); ++block) {
            int32_t fast[64] = {};
            DecodeCoefficients(fast);
            if (!std::equal(std::begin(fast), std::end(fast), slow.Block().begin()))
                broken = "the fast entropy decoder differs from the slow form at block " + std::to_string(block);
            if (ScanDataExhausted() && slow.Position() > static_cast<int32_t>(file.size())) break;
        }
        EndScan();
        if (broken.empty() && GetPosition() != slow.Position())
            broken = "the fast entropy decoder ends at byte " + std::to_string(GetPosition()) + ", the slow form at " +
                     std::to_string(slow.Position());
    }
    CloseFile();
    return broken;
}

// The full decoding (every block reconstructed, every sample kept) on one
// thread and on three, from the start state.
std::string ThreadsRule(const SplashOutcome& first) {
    const bool displayed = first.Status == SplashOk || first.Status == SplashNoEndOfImage;
    if (!displayed || first.FrameBlocks > FullDecodeBlocks) return "";
    static SplashThreads threads(3);
    GatheredSplash gathered[2];
    std::vector<uint8_t> screens[2];
    for (int i = 0; i < 2; ++i) {
        StartAfresh(Paths().front());
        gathered[i] = ShowSplashGathering(i == 0 ? nullptr : &threads);
        CloseFile();
        screens[i].assign(ScriptedLastFrame().Pixels.begin(), ScriptedLastFrame().Pixels.end());
    }
    if (gathered[0].Status != gathered[1].Status || gathered[0].Samples != gathered[1].Samples ||
        gathered[0].Width != gathered[1].Width || gathered[0].Height != gathered[1].Height || screens[0] != screens[1])
        return "the inverse DCT on threads gives another outcome: status " + std::to_string(gathered[0].Status) + " / " +
               std::to_string(gathered[1].Status);
    return "";
}

}  // namespace

std::string RunPictureInput(const uint8_t* data, size_t size) {
    const InWorkDirectory inWorkDirectory;
    const std::vector<uint8_t> file(data, data + size);
    WriteFile(SplashFileName, file);
    const SplashOutcome first = ShowOnce(Paths().front(), false);
    std::string broken = OutcomeRule(first);
    if (broken.empty())
        broken = Displayed(first) && first.FrameBlocks > FullDecodeBlocks ? CroppedAgainRule(file, first) : AgainRule(first);
    if (broken.empty()) broken = IdctPathsRule();
    if (broken.empty()) broken = EntropyRule(file);
    if (broken.empty()) broken = ThreadsRule(first);
    return broken;
}
