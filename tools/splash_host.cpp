#include "tools/splash_host.h"

#include <string>

#include "services/host.h"

namespace {

std::array<uint8_t, GraphicsWidth * GraphicsHeight> Picture{};

}  // namespace

const std::array<uint8_t, GraphicsWidth * GraphicsHeight>& LastPresentedPicture() { return Picture; }
void ForgetFrames() { Picture.fill(0); }

bool HostOpen(std::string&) { return true; }
void HostClose() {}
void HostPoll() {}
// Only a fatal error's common ending waits for a key: none comes, and the
// services end the run.
bool HostWait() { return false; }
void HostPresentFrame() {
    if (Display.Mode == 13) Picture = Display.Pixels;
}
void HostBeep() {}
void HostBell() {}
