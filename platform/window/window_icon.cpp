// The window's icon: the desktop entry's, built into the executable (so
// that it shows from the build folder too), decoded with stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include "platform/window/window.h"

extern const unsigned char WindowIconPng[];
extern const unsigned long WindowIconPngSize;

void SetWindowIcon(SDL_Window* window) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(WindowIconPng, static_cast<int>(WindowIconPngSize), &width, &height,
                                            &channels, 4);
    if (!pixels) return;   // a window without its icon still works
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4,
                                                               SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    stbi_image_free(pixels);
}
