// The host of the web page (cerevane.js and cerevane.wasm): the emulated
// display drawn on the page's canvas by the rasteriser and given to it as
// text for its text view, keys from the page's keyboard events, text
// field and buttons, the bell through Web Audio.
//
// The page (page.js) gives each run of the program a host object,
// Module.cerevaneHost. The program keeps its plain blocking shape: where
// it waits (for a key, a display frame, the beep) Asyncify suspends the
// WebAssembly and gives control back to the browser until the page's
// promise settles. Only those three imports are asynchronous; every other
// call into the page returns at once.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>

#include "services/cp437.h"
#include "platform/raster/raster.h"
#include "platform/web/web_keys.h"
#include "services/display.h"
#include "services/host.h"
#include "services/keyboard.h"

// ---- the page's side ----

// The next key the page has queued, or -1: what WebKey gave for it.
EM_JS(int, WebNextKey, (), { return Module.cerevaneHost.nextKey(); });
// Shows an RGBA image of width x height on the canvas.
EM_JS(void, WebShow, (const uint8_t* pixels, int width, int height), {
    Module.cerevaneHost.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
// The text of the screen for the page's text view: Cols x Rows glyphs
// as UTF-16 code units, the cursor, and whether line input is reading at
// it. The graphics screen has no text: 0 x 0.
EM_JS(void, WebText, (const uint16_t* glyphs, int cols, int rows, int cursorRow, int cursorCol, int reading), {
    const text = String.fromCharCode.apply(null, HEAPU16.subarray(glyphs >> 1, (glyphs >> 1) + cols * rows));
    Module.cerevaneHost.text(text, cols, rows, cursorRow, cursorCol, reading !== 0);
});
// Resolves when a key has been queued, or after `ms` milliseconds
// (never, when ms < 0).
EM_ASYNC_JS(void, WebWaitForKey, (int ms), { await Module.cerevaneHost.waitForKey(ms); });
// Resolves at the browser's next display frame.
EM_ASYNC_JS(void, WebNextFrame, (), { await Module.cerevaneHost.nextFrame(); });
// Sounds a tone of `hz` for `ms` milliseconds and resolves once it has
// ended.
EM_ASYNC_JS(void, WebBeep, (int hz, int ms), { await Module.cerevaneHost.beep(hz, ms, true); });
// Starts the tone and returns at once: a plain import, so that a refused
// key does not unwind and rewind the stack as a wait does.
EM_JS(void, WebBell, (int hz, int ms), { Module.cerevaneHost.beep(hz, ms, false); });
EM_JS(double, WebNow, (), { return performance.now(); });
EM_JS(void, WebEnded, (), { Module.cerevaneHost.ended(); });

namespace {

constexpr int NoKey = -1;

RgbaImage Image;
std::array<uint16_t, MaxTextCols * MaxTextRows> Glyphs;
uint32_t ShownGeneration = 0;
bool ShownCursorOn = false;
bool ShownOnce = false;

uint64_t NowMs() { return static_cast<uint64_t>(WebNow()); }

// Every glyph of code page 437 is in Unicode's Basic Multilingual Plane.
void SendText() {
    const bool graphics = Display.Mode == Mode320x200x256;
    const int cols = graphics ? 0 : Display.Cols;
    const int rows = graphics ? 0 : Display.Rows;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            Glyphs[static_cast<size_t>(row * cols + col)] = static_cast<uint16_t>(Cp437Glyph(Display.Cell(row, col).Char));
    WebText(Glyphs.data(), cols, rows, Display.CursorRow, Display.CursorCol, Display.ReadingLine ? 1 : 0);
}

// Draws the display when it changed or the cursor blinked since it was
// last shown.
void Show() {
    const bool cursorOn = TextCursorShown(Display) && CursorBlinkOn(NowMs());
    if (ShownOnce && Display.Generation == ShownGeneration && cursorOn == ShownCursorOn) return;
    RasteriseDisplay(Display, cursorOn, Image);
    WebShow(Image.Pixels.data(), Image.Width, Image.Height);
    if (!ShownOnce || Display.Generation != ShownGeneration) SendText();
    ShownGeneration = Display.Generation;
    ShownCursorOn = cursorOn;
    ShownOnce = true;
}

// Hands the page's queued keys to the keyboard; true when there was one.
bool TakeKeys() {
    bool any = false;
    for (int code = WebNextKey(); code != NoKey; code = WebNextKey()) {
        if (code & WebPcKeyFlag) {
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

const char HostProgramName[] = "cerevane";

// What the page asks of every key, button and line end: the key the
// program takes for the key named by the first `length` bytes (UTF-8) of
// WebKeyName's buffer, or WebNoKey (web_keys.h). Neither waits, so the
// page may call them while the program is suspended.
namespace {
char KeyName[64];
}
extern "C" EMSCRIPTEN_KEEPALIVE char* WebKeyName() { return KeyName; }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t WebKey(int length, int ctrl, int alt) {
    if (length < 0 || length > static_cast<int>(sizeof KeyName)) return WebNoKey;
    return WebKeyCode(std::string(KeyName, static_cast<size_t>(length)), ctrl != 0, alt != 0);
}

// The page passes no arguments.
bool HostCommandLine(int, char**, int&) { return true; }

bool HostOpen(std::string&) { return true; }

void HostClose() {
    Show();
    WebEnded();
}

// The page keeps the last screen by itself.
void HostShowEnd(const std::string&) {}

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
    WebBeep(HostBellHz, HostBellMs);
}

void HostBell() { WebBell(HostBellHz, HostBellMs); }
