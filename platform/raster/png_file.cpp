#include "platform/raster/png_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

bool Write(const std::string& path, int width, int height, int channels, const uint8_t* pixels, std::string& why) {
    errno = 0;
    if (stbi_write_png(path.c_str(), width, height, channels, pixels, width * channels)) return true;
    why = errno ? std::strerror(errno) : "the PNG could not be written";
    return false;
}

}  // namespace

bool WritePng(const RgbaImage& image, const std::string& path, std::string& why) {
    // Alpha is always opaque: RGB files are smaller and read everywhere.
    std::vector<uint8_t> rgb;
    rgb.reserve(image.Pixels.size() / 4 * 3);
    for (size_t i = 0; i < image.Pixels.size(); i += 4) rgb.insert(rgb.end(), &image.Pixels[i], &image.Pixels[i + 3]);
    return Write(path, image.Width, image.Height, 3, rgb.data(), why);
}

bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why) {
    RgbaImage image;
    RasteriseDisplay(display, true, image);
    return WritePng(image, path, why);
}

bool WriteGreyPng(int width, int height, const uint8_t* levels, const std::string& path, std::string& why) {
    return Write(path, width, height, 1, levels, why);
}
