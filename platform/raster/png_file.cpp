#include "platform/raster/png_file.h"

#include <png.h>

bool WritePng(const RgbaImage& image, const std::string& path, std::string& why) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width);
    png.height = static_cast<png_uint_32>(image.Height);
    // Alpha is always opaque: RGB files are smaller and read everywhere.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb;
    rgb.reserve(image.Pixels.size() / 4 * 3);
    for (size_t i = 0; i < image.Pixels.size(); i += 4) rgb.insert(rgb.end(), &image.Pixels[i], &image.Pixels[i + 3]);
    if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) return true;
    why = png.message;
    return false;
}

bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why) {
    RgbaImage image;
    RasteriseDisplay(display, true, image);
    return WritePng(image, path, why);
}
