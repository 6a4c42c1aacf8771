/*
 * Stands in for a real host by recording: presented frames and beeps go into one shared record,
 * which lasts until it is reset.
 */
#include "fuzz/picture_host.h"

#include <string>

#include "services/host.h"

namespace {

SplashSighting Seen;

// Compared channel by channel, so PaletteEntry needs no operator== of its own.
bool SamePalette(const std::array<PaletteEntry, 256>& a, const std::array<PaletteEntry, 256>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue) return false;
    return true;
}

}  // namespace

bool SplashSighting::operator==(const SplashSighting& other) const {
    return Frames == other.Frames && Beeps == other.Beeps && Pixels == other.Pixels &&
           SamePalette(Palette, other.Palette);
}

void ResetPictureHost() { Seen = SplashSighting{}; }
// This refers to the live record: copy it before a reset or another showing if two are to be
// compared.
const SplashSighting& PictureHostSighting() { return Seen; }

bool HostOpen(std::string&) { return true; }
void HostClose() {}
void HostPoll() {}
// No key ever comes: a fatal error's ending ends the program at once.
bool HostWait() { return false; }
void HostPresentFrame() {
    ++Seen.Frames;
    Seen.Pixels = Display.Pixels;
    Seen.Palette = Display.Palette;
}
void HostBeep() { ++Seen.Beeps; }
// Counted with HostBeep's, so Beeps is the sum of both.
void HostBell() { ++Seen.Beeps; }
