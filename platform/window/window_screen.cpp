// The window and what it shows: the rasterised display, scaled by whole
// numbers (or, in fit mode, filling the window sharply), updated where it
// changed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/window/sharp_scale.h"
#include "platform/window/window.h"

namespace {

// The window shows a 640x480 screen, 4:3 like the PC's monitor, scaled by
// whole numbers only so that every dot stays square and sharp. The
// 400-line modes (the text screen, the 320x200 screen with its dots
// doubled) sit in its middle: stretching them to 480 lines would take a
// factor of 1.2.
constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
constexpr int OpeningScale = 2;

SDL_Window* Window = nullptr;
RgbaImage Frame;   // the display's image being shown
RgbaImage Shown;   // the image the window shows
bool Lost = true;  // the window lost what it showed
uint32_t ShownGeneration = 0;
bool ShownCursor = false;

// Fit mode: the screen as large as the window holds it at 4:3, each dot
// a whole number of pixels and then one linear step to that size.
bool Fitting = false;
SharpScale Scale;                 // for the image and target below
int ScaleImageWidth = 0, ScaleImageHeight = 0;
SDL_Rect ScaleTarget{0, 0, 0, 0};
std::vector<uint8_t> Scaled;      // a scaled area, RGBA

// 2x where the desktop has room for it, else 1x.
int OpeningWindowScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = OpeningScale;
    while (scale > 1 && (ScreenWidth * scale > usable.w || ScreenHeight * scale > usable.h)) --scale;
    return scale;
}

// Where each dot of an image goes in the window: its size, and the
// window position of the image's top left dot.
struct Placement {
    int Dot, Left, Top;
};

Placement PlacementIn(const SDL_Surface& window, const RgbaImage& image) {
    const int scale = std::max(1, std::min(window.w / ScreenWidth, window.h / ScreenHeight));
    const int dot = scale * (ScreenWidth / image.Width);
    return {dot, (window.w - image.Width * dot) / 2, (window.h - image.Height * dot) / 2};
}

// Fit mode: the window pixels the image goes to. The 640x480 screen is
// as large as the window holds it at 4:3, in its middle; a 400-line image
// fills the middle 400 of its 480 lines.
SDL_Rect FitTarget(const SDL_Surface& window, const RgbaImage& image) {
    int width = window.w, height = window.w * ScreenHeight / ScreenWidth;
    if (height > window.h) {
        height = window.h;
        width = window.h * ScreenWidth / ScreenHeight;
    }
    const int left = (window.w - width) / 2, top = (window.h - height) / 2;
    const int above = (ScreenHeight - image.Height * (ScreenWidth / image.Width)) / 2;
    const int y0 = top + above * height / ScreenHeight, y1 = top + (ScreenHeight - above) * height / ScreenHeight;
    return {left, y0, width, y1 - y0};
}

// The sharp scale from the image to its target, made again when either
// changes size.
void PrepareScale(const SDL_Surface& window, const RgbaImage& image) {
    const SDL_Rect target = FitTarget(window, image);
    if (image.Width == ScaleImageWidth && image.Height == ScaleImageHeight && target.x == ScaleTarget.x &&
        target.y == ScaleTarget.y && target.w == ScaleTarget.w && target.h == ScaleTarget.h)
        return;
    const int whole = std::max(1, target.w / ScreenWidth);   // the box is 4:3: its height gives the same
    Scale = MakeSharpScale(image.Width, image.Height, whole * (ScreenWidth / image.Width), target.w, target.h);
    ScaleImageWidth = image.Width;
    ScaleImageHeight = image.Height;
    ScaleTarget = target;
}

bool SamePixel(const RgbaImage& a, const RgbaImage& b, size_t offset) {
    return std::memcmp(&a.Pixels[offset], &b.Pixels[offset], 4) == 0;
}

// The smallest rectangle of `now` holding every pixel that differs from
// `before` (of the same size); empty when none does.
SDL_Rect ChangedArea(const RgbaImage& now, const RgbaImage& before) {
    const size_t width = static_cast<size_t>(now.Width), rowBytes = width * 4;
    int top = -1, bottom = -1, left = now.Width, right = -1;
    for (int y = 0; y < now.Height; ++y) {
        const size_t row = static_cast<size_t>(y) * rowBytes;
        if (std::memcmp(&now.Pixels[row], &before.Pixels[row], rowBytes) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        for (size_t x = 0; x < width; ++x)
            if (!SamePixel(now, before, row + x * 4)) {
                left = std::min(left, static_cast<int>(x));
                right = std::max(right, static_cast<int>(x));
            }
    }
    if (top < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Fit mode: draws what `area` of the image reaches in the window.
SDL_Rect DrawFitted(SDL_Surface& window, const RgbaImage& from, const SDL_Rect& area) {
    PrepareScale(window, from);
    const SharpSpan across = SharpSpanOf(Scale.X, area.x, area.w), down = SharpSpanOf(Scale.Y, area.y, area.h);
    if (across.Count == 0 || down.Count == 0) return SDL_Rect{0, 0, 0, 0};
    SharpScaleArea(from, Scale, across.First, down.First, across.Count, down.Count, Scaled);
    SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(Scaled.data(), across.Count, down.Count, 32,
                                                           across.Count * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect target{ScaleTarget.x + across.First, ScaleTarget.y + down.First, across.Count, down.Count};
    if (part) {
        SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
        SDL_Rect clipped = target;
        SDL_BlitSurface(part, nullptr, &window, &clipped);
        SDL_FreeSurface(part);
    }
    return target;
}

// Copies `area` of an image into the window surface, each dot a square.
SDL_Rect Draw(SDL_Surface& window, RgbaImage& from, const SDL_Rect& area) {
    if (Fitting) return DrawFitted(window, from, area);
    const Placement place = PlacementIn(window, from);
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(from.Pixels.data(), from.Width, from.Height, 32,
                                                            from.Width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect target{place.Left + area.x * place.Dot, place.Top + area.y * place.Dot, area.w * place.Dot,
                    area.h * place.Dot};
    if (image) {
        SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
        SDL_Rect clipped = target;
        SDL_BlitScaled(image, &area, &window, &clipped);
        SDL_FreeSurface(image);
    }
    return target;
}

}  // namespace

bool ScreenOpen(std::string& why) {
    // X11's own shared-memory frame buffer updates just the rectangles
    // drawn, where SDL's default goes through a renderer that presents
    // the whole window each time: a blink of the cursor would cost a
    // full frame.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const int scale = OpeningWindowScale();
    Window = SDL_CreateWindow("Cerevane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth * scale,
                              ScreenHeight * scale,
                              SDL_WINDOW_RESIZABLE | (StartFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    Fitting = StartFitted;
    if (!Window || !SDL_GetWindowSurface(Window)) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        ScreenClose();
        return false;
    }
    SDL_SetWindowMinimumSize(Window, ScreenWidth, ScreenHeight);
    SetWindowIcon(Window);
    Lost = true;
    return true;
}

void ScreenClose() {
    if (Window) SDL_DestroyWindow(Window);
    Window = nullptr;
}

void ScreenLost() { Lost = true; }

namespace {

// The whole display, after a change: what differs from the window, or
// everything when the window lost its contents.
void ShowChanges(SDL_Surface& window, const EmulatedDisplay& display, bool cursorOn) {
    RasteriseDisplay(display, cursorOn, Frame);
    const bool whole = Lost || Frame.Width != Shown.Width || Frame.Height != Shown.Height;
    const SDL_Rect area = whole ? SDL_Rect{0, 0, Frame.Width, Frame.Height} : ChangedArea(Frame, Shown);
    if (whole) SDL_FillRect(&window, nullptr, SDL_MapRGB(window.format, 0, 0, 0));
    const SDL_Rect drawn = Draw(window, Frame, area);
    if (whole)
        SDL_UpdateWindowSurface(Window);
    else if (area.w > 0)
        SDL_UpdateWindowSurfaceRects(Window, &drawn, 1);
    std::swap(Shown, Frame);
}

// Nothing but the cursor's blink: its cell alone.
void ShowBlink(SDL_Surface& window, const EmulatedDisplay& display, bool cursorOn) {
    const PixelArea cell = RasteriseCursorCell(display, cursorOn, Shown);
    if (cell.Width == 0) return;
    const SDL_Rect drawn = Draw(window, Shown, SDL_Rect{cell.X, cell.Y, cell.Width, cell.Height});
    SDL_UpdateWindowSurfaceRects(Window, &drawn, 1);
}

}  // namespace

void ScreenShow(const EmulatedDisplay& display, bool cursorOn) {
    const bool changed = Lost || display.Generation != ShownGeneration;
    if (!changed && cursorOn == ShownCursor) return;
    SDL_Surface* window = SDL_GetWindowSurface(Window);   // a new one after a resize
    if (!window) return;
    if (changed)
        ShowChanges(*window, display, cursorOn);
    else
        ShowBlink(*window, display, cursorOn);
    Lost = false;
    ShownGeneration = display.Generation;
    ShownCursor = cursorOn;
}

void ScreenToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void ScreenHide() { SDL_HideWindow(Window); }

void ScreenToggleFit() {
    Fitting = !Fitting;
    Lost = true;
}

void ScreenTitle(const std::string& title) { SDL_SetWindowTitle(Window, title.c_str()); }
