// The host of the `cerevane-window` executable: the emulated display in a
// desktop window, dot for dot as the VGA drew it (platform/raster), keys
// from the window, the bell through SDL audio.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/raster/raster.h"
#include "platform/window/window.h"
#include "services/display.h"
#include "services/host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameTime = std::chrono::microseconds(16667);   // one display frame at 60 Hz
constexpr auto BeepTime = std::chrono::milliseconds(250);

bool Closed = false;   // the user closed the window: no key can come
bool Stale = false;    // the window lost what it showed: draw it at once
Clock::time_point Opened{};
Clock::time_point LastFrame{};

uint64_t MillisecondsOpen() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Opened).count());
}

void Present() {
    ScreenShow(Display, TextCursorShown(Display) && CursorBlinkOn(MillisecondsOpen()));
    Stale = false;
}

// How long a wait for a key may sleep before the cursor blinks; -1 for
// ever when no cursor shows.
int MillisecondsToBlink() {
    if (!TextCursorShown(Display)) return -1;
    const uint64_t now = MillisecondsOpen();
    return static_cast<int>(NextCursorBlink(now) - now);
}

void Close() {
    Closed = true;
    ScreenHide();   // gone at once, while the program winds up
}

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER);
}

void TakeEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: Close(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                ScreenLost();
                Stale = true;
            }
            break;
        case SDL_KEYDOWN:
            if (IsAltEnter(event.key)) {
                ScreenToggleFullscreen();
            } else {
                TakeKeyDown(event.key);
            }
            break;
        case SDL_TEXTINPUT: TakeText(event.text.text); break;
        default: break;
    }
}

// Takes every event that is waiting, after waiting up to waitMs (-1: for
// ever, 0: not at all) for the first.
void Pump(int waitMs) {
    SDL_Event event;
    if (waitMs != 0 && SDL_WaitEventTimeout(&event, waitMs)) TakeEvent(event);
    while (SDL_PollEvent(&event)) TakeEvent(event);
    if (Stale && !Closed) Present();
}

// Time passes with the window alive: events are taken meanwhile. A closed
// window lets the program run on at once to its end.
void WaitUntil(Clock::time_point due) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (Closed || now >= due) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        Pump(static_cast<int>(left.count()));
    }
}

// The shorter of two waits in milliseconds, -1 standing for ever.
int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Without a display SDL would fall back to drivers that show nothing
// (offscreen, dummy): they serve only one who asks for them by
// SDL_VIDEODRIVER. False, with the reason, when there is no display.
bool ChooseVideoDriver(std::string& why) {
    if (SDL_getenv("SDL_VIDEODRIVER")) return true;
    const bool x11 = SDL_getenv("DISPLAY") != nullptr, wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // SDL would try Wayland too, and libwayland complain on stderr.
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
}

bool InvisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
           !SDL_getenv("SDL_VIDEODRIVER");
}

// Why no window can open, or "" when SDL's video is up on a display.
std::string StartVideo() {
    std::string why;
    if (!ChooseVideoDriver(why)) return why;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    if (InvisibleDriver()) return "the display does not answer";
    return "";
}

}  // namespace

const char HostProgramName[] = "cerevane-window";

void HostShowEnd(const std::string&) {}

bool HostOpen(std::string& why) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");   // a program waiting at its menu keeps no one awake
    const std::string reason = StartVideo();
    if (!reason.empty()) {
        SDL_Quit();
        why = "no display to open a window on (" + reason + ")";
        return false;
    }
    if (!ScreenOpen(why)) {
        SDL_Quit();
        return false;
    }
    SoundOpen();
    SDL_StartTextInput();
    Closed = false;
    Opened = LastFrame = Clock::now();
    return true;
}

void HostClose() {
    SoundClose();
    ScreenClose();
    // No SDL_Quit: SDL 2.26 on X11 wakes its own event wait with a message
    // sent over a second connection, which the X server may handle after
    // the window is gone; closing that connection then reports BadWindow,
    // and Xlib ends the process with exit code 1. The process ends here
    // anyway, and the server frees what its connections held.
}

void HostPoll() { Pump(0); }

bool HostWait() {
    const unsigned long before = KeysDelivered;
    while (!Closed && KeysDelivered == before) {
        Present();
        SoundRest();
        Pump(Sooner(MillisecondsToBlink(), SoundMillisecondsToRest()));
    }
    return !Closed;
}

void HostPresentFrame() {
    Present();
    const Clock::time_point due = LastFrame + FrameTime;
    WaitUntil(due);
    LastFrame = std::max(Clock::now(), due);
}

void HostBell() { SoundTone(); }

void HostBeep() {
    Present();
    SoundTone();
    WaitUntil(Clock::now() + BeepTime);
}
