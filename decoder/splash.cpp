// The splash driver: reads the picture file's segments in the one order
// accepted, then decodes and draws the picture block by block in grey on
// the 320x200 screen and returns to the text screen.
//
// SplashStatus on return: one of SplashStatusCode (splash.h).
#include "decoder/splash.h"

#include <algorithm>
#include <cstddef>

#include "decoder/block.h"
#include "decoder/entropy.h"
#include "decoder/markers.h"
#include "decoder/state.h"
#include "services/display.h"
#include "services/services.h"

SplashSampleRow* SplashSamples = nullptr;
bool SplashEveryBlock = false;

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

// The drawing loops' working values, from one row of blocks to the next.
struct DrawingLoop {
    int32_t BlockRows = 0;
    int32_t BlockColumns = 0;
    int32_t NextRow = 0;
    int64_t LastSeenBlock = -1;   // in raster order, the last with a pixel on the screen
};
DrawingLoop Loop;

bool EveryBlockWanted() { return SplashSamples != nullptr || SplashEveryBlock; }

// The screen is a whole number of blocks: a block is on it or wholly off.
bool OnScreen(int32_t bx, int32_t by) { return bx < GraphicsWidth && by < GraphicsHeight; }

// True when the rest of the scan cannot change what the decoding comes
// to. No block from `block` on reaches the screen, and the byte-by-byte
// reader has fetched the last byte of the file: every read from here on
// gives zeros and leaves the position where it is (reads past the end do
// not advance it). So whatever those zero bits decode to, the remaining
// blocks draw nothing, the EOI check reads two zero bytes at that same
// position, and the status is SplashNoEndOfImage as the full decode
// gives. Nothing else that a person or a caller can see depends on them;
// with SplashSamples the caller sees every sample, and nothing is cut.
bool OutcomeCertain(int64_t block) {
    return !EveryBlockWanted() && block > Loop.LastSeenBlock && ScanDataExhausted();
}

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

void RecordBlock(int32_t bx) {
    SplashSampleRow& record = *SplashSamples;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            record.Samples[static_cast<size_t>(row) * static_cast<size_t>(record.Width) + static_cast<size_t>(bx + col)] =
                Decoder.CoefBlock[col][row];
    ++record.BlockCount;
}

// One block: decoded always (the bit position, PrevDC and the EOI check
// depend on it), reconstructed when it can be seen or every block is
// asked for, drawn when it can be seen (PlotPixel would leave out every
// pixel of the others).
void DecodeAndDrawBlock(int32_t bx, int32_t by, int16_t& SplashStatus) {
    const bool seen = OnScreen(bx, by);
    if (!seen && !EveryBlockWanted()) {
        DecodeBlockCoefficients(SplashStatus);
        return;
    }
    DecodeBlock(SplashStatus);
    if (seen) DrawBlock(bx, by);
    if (SplashSamples != nullptr) RecordBlock(bx);
}

void StartDrawingLoop() {
    Loop = DrawingLoop{};
    // The block origins stay below 32768 (Width and Height are at most
    // 32767): counting blocks, not comparing a 16-bit origin with the
    // bound, ends the loops where an origin would wrap.
    Loop.BlockRows = BlocksCovering(Decoder.FrameHeader.Height);
    Loop.BlockColumns = BlocksCovering(Decoder.FrameHeader.Width);
    if (Loop.BlockRows == 0 || Loop.BlockColumns == 0) return;
    const int32_t seenRows = std::min(Loop.BlockRows, GraphicsHeight / 8);
    const int32_t seenColumns = std::min(Loop.BlockColumns, GraphicsWidth / 8);
    Loop.LastSeenBlock = int64_t{seenRows - 1} * Loop.BlockColumns + (seenColumns - 1);
    if (SplashSamples != nullptr) {
        SplashSamples->Width = Loop.BlockColumns * 8;
        SplashSamples->Height = Loop.BlockRows * 8;
        SplashSamples->Samples.assign(static_cast<size_t>(SplashSamples->Width) * 8u, 0);
    }
}

}  // namespace

int32_t BlocksCovering(int16_t n) { return n > 0 ? (int32_t{n} + 7) / 8 : 0; }

bool BeginSplash(int16_t& SplashStatus) {
    if (SplashSamples != nullptr) *SplashSamples = SplashSampleRow{};
    Loop = DrawingLoop{};
    OpenPictureFile(SplashFileName);
    if (!ReadHeaders(SplashStatus)) return false;

    Beep();
    SetScreenMode(13);
    for (int16_t i = 0; i < 64; ++i) SetPaletteEntry(i, i, i, i);   // the grey ramp
    StartDrawingLoop();
    return true;
}

bool DecodeSplashRow(int16_t& SplashStatus) {
    if (Loop.NextRow >= Loop.BlockRows) return false;
    const int32_t blockRow = Loop.NextRow++;
    const int32_t by = blockRow * 8;
    if (SplashSamples != nullptr) SplashSamples->Top = by;
    for (int32_t blockColumn = 0; blockColumn < Loop.BlockColumns; ++blockColumn) {
        if (OutcomeCertain(int64_t{blockRow} * Loop.BlockColumns + blockColumn)) {
            Loop.NextRow = Loop.BlockRows;   // the rest of the scan is left out
            break;
        }
        DecodeAndDrawBlock(blockColumn * 8, by, SplashStatus);
    }
    PresentFrame();   // one row of blocks is one frame of drawing
    return true;
}

void EndSplash(int16_t& SplashStatus) {
    EndScan();   // the position back behind the last byte that gave a bit
    ReadEndOfImage(SplashStatus);
    CloseFile();
    Beep();
    SetScreenMode(0);
    SetTextSize(80, 25);
}

void ShowSplash(int16_t& SplashStatus) {
    if (!BeginSplash(SplashStatus)) return;
    while (DecodeSplashRow(SplashStatus)) {
    }
    EndSplash(SplashStatus);
}
