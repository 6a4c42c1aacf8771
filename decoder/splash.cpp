// The splash driver: reads the picture file's segments in the one order
// accepted, then decodes and draws the picture block by block in grey on
// the 320x200 screen and returns to the text screen.
//
// SplashStatus on return: one of SplashStatusCode (splash.h).
#include "decoder/splash.h"

#include <cstddef>

#include "decoder/block.h"
#include "decoder/markers.h"
#include "decoder/state.h"
#include "services/services.h"

SplashSampleRecord* SplashSamples = nullptr;

namespace {

// Reads SOI through SOS; false at the first stage that fails, its status set.
bool ReadHeaders(int16_t& SplashStatus) {
    const int16_t JfifHeader = 1;
    const int16_t LookAhead = 0;
    ReadStartOfImage(SplashStatus);
    if (SplashStatus == SplashNoStartOfImage) return false;
    ReadAppHeader(JfifHeader, SplashStatus);
    if (SplashStatus == SplashNoJfifHeader) return false;
    // Skips one further APP0 segment of another application, if any.
    ReadAppHeader(LookAhead, SplashStatus);
    ReadQuantTables(SplashStatus);
    if (SplashStatus == SplashNoQuantTable) return false;
    do ReadQuantTables(SplashStatus);
    while (SplashStatus != SplashNoQuantTable);
    ReadFrameHeader(SplashStatus);
    if (SplashStatus == SplashNoFrameHeader) return false;
    ReadHuffmanTable(SplashStatus);
    if (SplashStatus == SplashNoHuffmanTable) return false;
    do ReadHuffmanTable(SplashStatus);
    while (SplashStatus != SplashNoHuffmanTable);
    ReadRestartInterval();
    ReadScanHeader(SplashStatus);
    if (SplashStatus == SplashNoScanHeader) return false;
    if (Decoder.FrameHeader.ComponentCount != 1) {
        SplashStatus = SplashNotOneComponent;
        return false;
    }
    return true;
}

// Blocks of 8 that cover a line of n samples (T.81 A.2.1: a
// non-interleaved scan of ceil(X / 8) x ceil(Y / 8) blocks). A size of
// 0x8000 or more is negative in its 16-bit field and covers nothing.
int32_t BlocksCovering(int16_t n) { return n > 0 ? (int32_t{n} + 7) / 8 : 0; }

// The samples as grey levels: s / 4 truncated toward zero, limited to 0..63.
void DrawBlock(int32_t bx, int32_t by) {
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            int32_t v = Decoder.CoefBlock[col][row] / 4;
            if (v < 0) v = 0;
            if (v > 63) v = 63;
            PlotPixel(static_cast<int16_t>(bx + col), static_cast<int16_t>(by + row), static_cast<int16_t>(v));
        }
}

void RecordBlock(int32_t bx, int32_t by) {
    if (SplashSamples == nullptr) return;
    SplashSampleRecord& record = *SplashSamples;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            record.Samples[static_cast<size_t>(by + row) * static_cast<size_t>(record.Width) +
                           static_cast<size_t>(bx + col)] = Decoder.CoefBlock[col][row];
    ++record.BlockCount;
}

}  // namespace

void ShowSplash(int16_t& SplashStatus) {
    if (SplashSamples != nullptr) *SplashSamples = SplashSampleRecord{};
    OpenPictureFile(SplashFileName);
    if (!ReadHeaders(SplashStatus)) return;

    Beep();
    SetScreenMode(13);
    for (int16_t i = 0; i < 64; ++i) SetPaletteEntry(i, i, i, i);   // the grey ramp

    // The block origins stay below 32768 (Width and Height are at most
    // 32767): counting blocks, not comparing a 16-bit origin with the
    // bound, ends the loops where an origin would wrap.
    const int32_t blockRows = BlocksCovering(Decoder.FrameHeader.Height);
    const int32_t blockColumns = BlocksCovering(Decoder.FrameHeader.Width);
    if (SplashSamples != nullptr && blockRows > 0 && blockColumns > 0) {
        SplashSamples->Width = blockColumns * 8;
        SplashSamples->Height = blockRows * 8;
        SplashSamples->Samples.assign(
            static_cast<size_t>(SplashSamples->Width) * static_cast<size_t>(SplashSamples->Height), 0);
    }
    for (int32_t blockRow = 0; blockRow < blockRows; ++blockRow) {
        const int32_t by = blockRow * 8;
        for (int32_t blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
            const int32_t bx = blockColumn * 8;
            DecodeBlock(SplashStatus);
            DrawBlock(bx, by);
            RecordBlock(bx, by);
        }
        PresentFrame();   // one row of blocks is one frame of drawing
    }

    ReadEndOfImage(SplashStatus);
    CloseFile();
    Beep();
    SetScreenMode(0);
    SetTextSize(80, 25);
}
