/*
 * Stands in for the real host: it copies the display at each presented frame and counts beeps, in
 * state shared by the whole file that ResetTestHost clears.
 */
#include "tests/decoder/recording_host.h"

#include <stdexcept>
#include <string>

#include "services/host.h"
#include "tests/decoder/picture_builder.h"

namespace {

std::vector<FrameSnapshot> Frames;
int Beeps = 0;

}  // namespace

const std::vector<FrameSnapshot>& RecordedFrames() { return Frames; }
int RecordedBeeps() { return Beeps; }

void ResetTestHost() {
    Frames.clear();
    Beeps = 0;
}

bool HostOpen(std::string&) { return true; }
void HostClose() {}
void HostPoll() {}
// Nothing in the splash picture waits for a key.
bool HostWait() { throw std::logic_error("the program waited for a key"); }
// Storing the count so far shows between which frames a beep came.
void HostPresentFrame() { Frames.push_back({Display.Mode, Beeps, Display.Palette, Display.Pixels}); }
void HostBeep() { ++Beeps; }
void HostBell() { ++Beeps; }
