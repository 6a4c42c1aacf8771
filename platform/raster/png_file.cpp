/*
 * Encodes rasterised images and grey levels as PNG, through Write into a file or through Encode
 * into a byte vector. Colour images pass through RgbOf and go out with three channels, while grey
 * levels go out unchanged with one. The screen functions rasterise into a local image first, so
 * they leave the display untouched.
 */
#include "platform/raster/png_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

bool Write(const std::string& path, int width, int height, int channels, const uint8_t* pixels, std::string& why) {
    errno = 0;
    // The last argument is the length of a row in bytes; rows are packed, so 640 RGB pixels take
    // 1920.
    if (stbi_write_png(path.c_str(), width, height, channels, pixels, width * channels)) return true;
    why = errno ? std::strerror(errno) : "the PNG could not be written";
    return false;
}

std::vector<uint8_t> Encode(int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> png;
    // The library takes a plain function pointer, so the lambda captures nothing and finds the
    // vector through context.
    const auto append = [](void* context, void* data, int size) {
        std::vector<uint8_t>& out = *static_cast<std::vector<uint8_t>*>(context);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels, width * channels)) png.clear();
    return png;
}

// Alpha is always opaque: RGB files are smaller and read everywhere.
std::vector<uint8_t> RgbOf(const RgbaImage& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.Pixels.size() / 4 * 3);
    // The range ends before i + 3, which leaves out the alpha byte; Pixels must hold whole groups
    // of four.
    for (size_t i = 0; i < image.Pixels.size(); i += 4) rgb.insert(rgb.end(), &image.Pixels[i], &image.Pixels[i + 3]);
    return rgb;
}

}  // namespace

bool WritePng(const RgbaImage& image, const std::string& path, std::string& why) {
    // The temporary vector lives until the full expression ends, so its data stays valid
    // throughout Write.
    return Write(path, image.Width, image.Height, 3, RgbOf(image).data(), why);
}

bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why) {
    RgbaImage image;
    RasteriseDisplay(display, true, image);
    return WritePng(image, path, why);
}

bool WriteGreyPng(int width, int height, const uint8_t* levels, const std::string& path, std::string& why) {
    return Write(path, width, height, 1, levels, why);
}

std::vector<uint8_t> ScreenPng(const EmulatedDisplay& display) {
    RgbaImage image;
    RasteriseDisplay(display, true, image);
    return Encode(image.Width, image.Height, 3, RgbOf(image).data());
}

std::vector<uint8_t> GreyPng(int width, int height, const uint8_t* levels) { return Encode(width, height, 1, levels); }
