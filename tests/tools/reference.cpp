/*
 * Makes test pictures and runs a JPEG stream through libjpeg or through the program's own splash
 * code, so that tests can compare the results. Synthetic samples depend on nothing but the
 * arguments and go on to EncodeJfif. The libjpeg path keeps its state in locals, while the splash
 * path works on services and a decoder that outlive the call and are therefore reset before each
 * picture.
 */
#include "tests/tools/reference.h"

#include <cstdio>

#include <jpeglib.h>

#include "decoder/splash.h"
#include "services/services.h"
#include "tests/support/harness.h"

RawImage SyntheticImage(int width, int height, Content content) {
    RawImage image;
    image.Width = width;
    image.Height = height;
    image.Samples.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint32_t random = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (content) {
                case Content::Gradient:   // both directions, across the full range
                    // The inner conditions avoid dividing by zero when a side is one pixel long.
                    // The last corner of a larger picture reaches (255 + 255) / 2 = 255.
                    v = (x * 255 / (width > 1 ? width - 1 : 1) + y * 255 / (height > 1 ? height - 1 : 1)) / 2;
                    break;
                case Content::Edges:      // hard black and white steps: ringing beyond 0..255
                    // In row 0, x = 0 gives 255, x = 5 gives 128 and x = 11 gives 0.
                    v = ((x / 5 + y / 3) % 3 == 0) ? 255 : ((x + 2 * y) % 11 < 4 ? 0 : 128);
                    break;
                case Content::Noise:      // every coefficient in use
                    // The fixed seed and the wrapping unsigned arithmetic give the same noise on
                    // every run.
                    random = random * 1103515245u + 12345u;
                    v = static_cast<int>((random >> 16) & 0xFF);
                    break;
                case Content::Rings: {    // smooth curves at many frequencies
                    const int dx = x - width / 3, dy = y - height / 2;
                    v = ((dx * dx + dy * dy) / 7) % 256;
                    // Folds the ramp into a triangle: 127 and 128 both give 254, and 255 gives 0,
                    // so there is no jump where the remainder wraps to 0.
                    v = v < 128 ? 2 * v : 2 * (255 - v);
                    break;
                }
            }
            image.Samples[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(v);
        }
    }
    return image;
}

std::vector<uint8_t> EncodedPicture(int width, int height, Content content, int quality) {
    return EncodeJfif(SyntheticImage(width, height, content), quality);
}

RawImage DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);   // reports and exits on error
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // These settings belong between the two calls: jpeg_read_header fills in defaults that would
    // overwrite them, and jpeg_start_decompress acts on them.
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);

    RawImage image;
    image.Width = static_cast<int>(cinfo.output_width);
    image.Height = static_cast<int>(cinfo.output_height);
    image.Samples.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row address is worked out anew each time because jpeg_read_scanlines advances
        // output_scanline. Grey output has one byte per pixel, so the width is also the stride.
        JSAMPROW row = image.Samples.data() + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(image.Width);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

GatheredSplash ShowPicture(const std::vector<uint8_t>& picture) {
    TempDirectory directory;
    WriteFile("kfxdata.qwt", picture);
    ResetServices();
    ResetDecoder();
    LoadScript({});
    // Asked for before the splash runs, so that a caller can still read the screen through
    // ScriptedLastFrame afterwards.
    ScriptKeepsLastFrame();
    const GatheredSplash run = ShowSplashGathering();
    if (run.Status != SplashOk && run.Status != SplashNoEndOfImage) CloseFile();   // as StartProgram does
    return run;
}
