#include "platform/raster/png_file.h"

#include <cerrno>
#include <cstring>

#include "tools/png_file.h"

bool WritePng(const RgbaImage& image, const std::string& path, std::string& why) {
    // Alpha is always opaque: RGB files are smaller and read everywhere.
    std::vector<uint8_t> rgb;
    rgb.reserve(image.Pixels.size() / 4 * 3);
    for (size_t i = 0; i < image.Pixels.size(); i += 4) rgb.insert(rgb.end(), &image.Pixels[i], &image.Pixels[i + 3]);
    errno = 0;
    if (WritePngFile(path, image.Width, image.Height, 3, rgb.data())) return true;
    why = errno != 0 ? std::strerror(errno) : "cannot write the PNG file";
    return false;
}

bool WriteScreenPng(const EmulatedDisplay& display, const std::string& path, std::string& why) {
    RgbaImage image;
    RasteriseDisplay(display, true, image);
    return WritePng(image, path, why);
}
