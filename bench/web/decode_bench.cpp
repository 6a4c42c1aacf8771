// The splash decoding in a web page, timed (bench/web/index.html): the
// page writes the picture as kfxdata.qwt into the module's memory file
// system and calls CerevaneBenchDecode, which decodes it as
// `cerevane-splash --bench` does (every block through the inverse DCT,
// on a display that shows nothing) and gives the median milliseconds.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "decoder/block.h"
#include "decoder/splash.h"
#include "platform/scripted/scripted.h"
#include "services/services.h"

extern "C" {

// The median time of `runs` decodes in milliseconds; negative when the
// picture is not one the program shows (its status, negated, minus 1).
EMSCRIPTEN_KEEPALIVE double CerevaneBenchDecode(int runs) {
    std::vector<double> milliseconds;
    int16_t status = -1;
    for (int run = 0; run < runs; ++run) {
        ResetServices();
        ResetDecoder();
        LoadScript({});
        ScriptEndsInHangUp();
        SplashRequest request;
        request.EveryBlock = true;
        const auto start = std::chrono::steady_clock::now();
        ShowSplash(status, request);
        const auto end = std::chrono::steady_clock::now();
        if (status != SplashOk && status != SplashNoEndOfImage) {
            CloseFile();
            return -1.0 - status;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (milliseconds.empty()) return 0.0;
    std::sort(milliseconds.begin(), milliseconds.end());
    const size_t n = milliseconds.size();
    return n % 2 == 1 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
}

// The inverse DCT's path, as cerevane-splash names it.
EMSCRIPTEN_KEEPALIVE const char* CerevaneBenchPath() { return InverseDctPath(); }
}
