// The host of the `cerevane-window` executable: the emulated display in a
// desktop window, dot for dot as the VGA drew it (platform/raster), keys
// from the window, the bell through SDL audio.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "services/cp437.h"
#include "services/utf8.h"
#include "platform/raster/raster.h"
#include "platform/window/window.h"
#include "services/display.h"
#include "services/host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameTime = std::chrono::microseconds(HostFrameMicroseconds);
constexpr auto BeepTime = std::chrono::milliseconds(HostBellMs);
constexpr auto NoticeTime = std::chrono::seconds(4);   // a word in the title, such as where a screenshot went

bool Closed = false;   // the user closed the window: no key can come
bool Stale = false;    // the window lost what it showed: draw it at once
bool Ended = false;    // the program has ended; the window shows its last screen
bool Dismissed = false;   // ended, and the person pressed a key
Clock::time_point Opened{};
Clock::time_point LastFrame{};

std::string Notice;             // said in the title until NoticeUntil
Clock::time_point NoticeUntil{};

void ShowTitle() {
    std::string title = Ended ? "Cerevane - ended" : "Cerevane";
    if (!Notice.empty()) title += " - " + Notice;
    ScreenTitle(title);
}

void Say(const std::string& words) {
    Notice = words;
    NoticeUntil = Clock::now() + NoticeTime;
    ShowTitle();
}

// The notice goes when its time is over; how long until then, -1 for
// none.
int MillisecondsToNoticeEnd() {
    if (Notice.empty()) return -1;
    const Clock::time_point now = Clock::now();
    if (now >= NoticeUntil) {
        Notice.clear();
        ShowTitle();
        return -1;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(NoticeUntil - now).count());
}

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

// Keys of the window's own, which the PC never sees: Alt+Enter and F11
// full screen, Shift+F11 fit mode, F12 and Print a screenshot. True when
// the key was one.
bool TakeWindowKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    if (IsAltEnter(key) || (sym == SDLK_F11 && !shift)) {
        if (!key.repeat) ScreenToggleFullscreen();
    } else if (sym == SDLK_F11) {
        if (!key.repeat) ScreenToggleFit();
        Stale = true;
    } else if (sym == SDLK_F12 || sym == SDLK_PRINTSCREEN) {
        if (!key.repeat) Say(SaveScreenshot(Display));
    } else {
        return false;
    }
    return true;
}

// Keys that only change what others mean (and Alt+Tab's Alt on its way
// to the window manager): no key a person presses to close the window.
bool IsModifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
        case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK: return true;
        default: return false;
    }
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
            if (TakeWindowKey(event.key)) break;
            if (!Ended)
                TakeKeyDown(event.key);
            else if (!event.key.repeat && !IsModifier(event.key.keysym.sym))
                Dismissed = true;
            break;
        case SDL_TEXTINPUT:
            if (!Ended) TakeText(event.text.text);
            break;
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

// Why no window can open, or "" when SDL's video is up on a display:
// the display tried, and what SDL said of it.
std::string StartVideo() {
    std::string why;
    if (!ChooseVideoDriver(why)) return "no display to open a window on (" + why + ")";
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const std::string tried = display ? std::string("display '") + display + "'"
                              : wayland ? std::string("Wayland display '") + wayland + "'"
                                        : "a display";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return "cannot open " + tried + " (" + SDL_GetError() + ")";
    if (InvisibleDriver()) return "cannot open " + tried + " (it does not answer)";
    return "";
}

// Writes `text` (UTF-8) below what `display` shows, in light grey: from
// the start of the row after the cursor's, wrapped between words at the
// screen's width, the rows scrolling up when it reaches the bottom. A
// picture screen gives way to the text screen.
void WriteBelow(EmulatedDisplay& display, const std::string& text) {
    if (display.Mode == Mode320x200x256) {
        display.Mode = Mode80x25Text;
        display.Cols = 80;
        display.Rows = 25;
        display.Cells.fill(TextCell{});
        display.Palette = StandardPalette();
        display.CursorRow = display.CursorCol = 0;
    }
    // The characters in code page 437.
    std::vector<uint8_t> bytes;
    for (const char32_t c : DecodeUtf8(text)) {
        const int byte = Cp437FromUnicode(c);
        bytes.push_back(static_cast<uint8_t>(byte >= 32 ? byte : '?'));
    }
    int row = display.CursorCol > 0 ? display.CursorRow : display.CursorRow - 1;
    const auto nextRow = [&display, &row] {
        if (++row < display.Rows) return;
        const auto first = display.Cells.begin();
        std::copy(first + display.Cols, first + display.Rows * display.Cols, first);
        std::fill(first + (display.Rows - 1) * display.Cols, first + display.Rows * display.Cols, TextCell{});
        row = display.Rows - 1;
    };
    nextRow();
    const size_t width = static_cast<size_t>(display.Cols);
    for (size_t start = 0; start < bytes.size();) {
        size_t end = std::min(bytes.size(), start + width);
        if (end < bytes.size()) {   // the line ends at the last space that fits, if any
            size_t space = end;
            while (space > start && bytes[space] != ' ') --space;
            if (space > start) end = space;
        }
        for (size_t i = start; i < end; ++i) display.Cell(row, static_cast<int>(i - start)) = TextCell{bytes[i], 7};
        start = end;
        while (start < bytes.size() && bytes[start] == ' ') ++start;
        if (start < bytes.size()) nextRow();
    }
    display.CursorRow = row;
    display.CursorCol = 0;
    display.ReadingLine = false;
    ++display.Generation;
}

}  // namespace

const char HostProgramName[] = "cerevane-window";

bool HostOpen(std::string& why) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");   // a program waiting at its menu keeps no one awake
    const std::string reason = StartVideo();
    if (!reason.empty()) {
        SDL_Quit();
        why = reason;
        return false;
    }
    if (!ScreenOpen(why)) {
        SDL_Quit();
        return false;
    }
    SoundOpen();
    SDL_StartTextInput();
    Closed = Ended = Dismissed = false;
    Notice.clear();
    Opened = LastFrame = Clock::now();
    return true;
}

void HostClose() { SoundClose(); }

// The window stays with the program's last screen, its title saying the
// program has ended, until a key or the window is closed: as the terminal
// keeps the last screen, and the page does. The line said about the end,
// if any, is written on the screen below what it showed. Keys pressed
// before the end do not count.
void HostShowEnd(const std::string& report) {
    if (!Closed) {
        Ended = true;
        ShowTitle();
        EmulatedDisplay last = Display;
        if (!report.empty()) WriteBelow(last, std::string(HostProgramName) + ": " + report);
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        ScreenLost();
        while (!Closed && !Dismissed) {
            ScreenShow(last, false);   // no cursor: nothing reads a line any more
            Stale = false;
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, MillisecondsToNoticeEnd())) TakeEvent(event);
            while (SDL_PollEvent(&event)) TakeEvent(event);
        }
    }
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
        Pump(Sooner(Sooner(MillisecondsToBlink(), SoundMillisecondsToRest()), MillisecondsToNoticeEnd()));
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
