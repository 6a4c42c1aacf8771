/*
 * Compiles the stb_image_write implementation and passes it rows packed without padding, width *
 * channels bytes each.
 */
#include "tools/png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

bool WritePngFile(const std::string& name, int width, int height, int channels, const uint8_t* pixels) {
    return stbi_write_png(name.c_str(), width, height, channels, pixels, width * channels) != 0;
}
