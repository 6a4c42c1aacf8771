// The host of the web page (cerevane.js and cerevane.wasm): the emulated
// display drawn on the page's canvas by the rasteriser, keys from the
// page's keyboard events and buttons, the bell through Web Audio.
//
// The page (page.js) gives each run of the program a host object,
// Module.cerevaneHost. The program keeps its plain blocking shape: where
// it waits (for a key, a display frame, the beep) Asyncify suspends the
// WebAssembly and gives control back to the browser until the page's
// promise settles.
#include <emscripten.h>

#include <string>

#include "platform/raster/cp437.h"
#include "platform/raster/raster.h"
#include "services/display.h"
#include "services/host.h"
#include "services/keyboard.h"

// ---- the page's side ----

// The next key the page has queued, or -1: a typed character as its
// Unicode code point, or a PC key as PcKeyFlag | Scan << 8 | Char.
EM_JS(int, WebNextKey, (), { return Module.cerevaneHost.nextKey(); });
// Shows an RGBA image of width x height on the canvas.
EM_JS(void, WebShow, (const uint8_t* pixels, int width, int height), {
    Module.cerevaneHost.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
// Resolves when a key has been queued, or after `ms` milliseconds
// (never, when ms < 0).
EM_ASYNC_JS(void, WebWaitForKey, (int ms), { await Module.cerevaneHost.waitForKey(ms); });
// Resolves at the browser's next display frame.
EM_ASYNC_JS(void, WebNextFrame, (), { await Module.cerevaneHost.nextFrame(); });
// Starts the bell's tone; with `wait`, resolves once it has ended.
EM_ASYNC_JS(void, WebBeep, (int wait), { await Module.cerevaneHost.beep(wait !== 0); });
EM_JS(double, WebNow, (), { return performance.now(); });
EM_JS(void, WebEnded, (), { Module.cerevaneHost.ended(); });

namespace {

constexpr int NoKey = -1;
constexpr int PcKeyFlag = 1 << 24;

RgbaImage Image;
uint32_t ShownGeneration = 0;
bool ShownCursorOn = false;
bool ShownOnce = false;

uint64_t NowMs() { return static_cast<uint64_t>(WebNow()); }

// Draws the display when it changed or the cursor blinked since it was
// last shown.
void Show() {
    const bool cursorOn = TextCursorShown(Display) && CursorBlinkOn(NowMs());
    if (ShownOnce && Display.Generation == ShownGeneration && cursorOn == ShownCursorOn) return;
    RasteriseDisplay(Display, cursorOn, Image);
    WebShow(Image.Pixels.data(), Image.Width, Image.Height);
    ShownGeneration = Display.Generation;
    ShownCursorOn = cursorOn;
    ShownOnce = true;
}

// Hands the page's queued keys to the keyboard; true when there was one.
bool TakeKeys() {
    bool any = false;
    for (int code = WebNextKey(); code != NoKey; code = WebNextKey()) {
        if (code & PcKeyFlag) {
            KeyArrived(Key{static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>((code >> 8) & 0xFF)});
            any = true;
        } else if (const int c = Cp437FromUnicode(static_cast<char32_t>(code)); c >= 0) {
            KeyArrived(CharKey(static_cast<uint8_t>(c)));
            any = true;
        }
    }
    return any;
}

}  // namespace

// The page passes no arguments.
bool HostCommandLine(int, char**, int&) { return true; }

bool HostOpen(std::string&) { return true; }

void HostClose() {
    Show();
    WebEnded();
}

void HostPoll() { TakeKeys(); }

// While it waits the page stays live; the wait ends at each blink of the
// cursor to draw it in its new phase.
bool HostWait() {
    for (;;) {
        Show();
        if (TakeKeys()) return true;
        const bool blinking = TextCursorShown(Display);
        const uint64_t now = NowMs();
        WebWaitForKey(blinking ? static_cast<int>(NextCursorBlink(now) - now) : -1);
    }
}

void HostPresentFrame() {
    Show();
    WebNextFrame();
}

void HostBeep() {
    Show();
    WebBeep(1);
}

void HostBell() { WebBeep(0); }
