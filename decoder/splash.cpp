// The splash driver: reads the picture file's segments in the one order
// accepted, then decodes and draws the picture block by block in grey on
// the 320x200 screen and returns to the text screen.
//
// SplashStatus on return: one of SplashStatusCode (splash.h).
#include "decoder/splash.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/block.h"
#include "decoder/entropy.h"
#include "decoder/markers.h"
#include "decoder/state.h"
#include "services/services.h"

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

bool EveryBlockWanted(const SplashRequest& request) { return request.Samples != nullptr || request.EveryBlock; }

// The screen is a whole number of blocks: a block is on it or wholly off.
bool OnScreen(int32_t bx, int32_t by) { return bx < PictureScreenWidth && by < PictureScreenHeight; }

// True when the rest of the scan cannot change what the decoding comes
// to. No block from `block` on reaches the screen, and the byte-by-byte
// reader has fetched the last byte of the file: every read from here on
// gives zeros and leaves the position where it is (reads past the end do
// not advance it). So whatever those zero bits decode to, the remaining
// blocks draw nothing, the EOI check reads two zero bytes at that same
// position, and the status is SplashNoEndOfImage as the full decode
// gives. Nothing else that a person or a caller can see depends on them;
// a caller that asks for every block (its samples) has nothing cut.
bool OutcomeCertain(int64_t block, const SplashRequest& request) {
    return !EveryBlockWanted(request) && block > Decoder.Loop.LastSeenBlock && ScanDataExhausted();
}

// The samples as grey levels: s / 4 truncated toward zero, limited to
// 0..63, and the levels of the block row by row ([row][col]). A sample
// below 0 gives 0 whether it is divided by 4 or shifted right by 2, and
// one from 0 up gives the same either way; so does any value packed to
// 16 bits and then to bytes, saturating, before it is limited to 63.
void GreyLevels(const int32_t (&samples)[8][8], uint8_t (&levels)[8][8]) {
#if defined(__SSE2__)
    // Column col of the samples (rows 0..7) to 16 bits in q[col].
    __m128i q[8];
    for (int col = 0; col < 8; ++col) {
        const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&samples[col][0]));
        const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&samples[col][4]));
        q[col] = _mm_packs_epi32(_mm_srai_epi32(top, 2), _mm_srai_epi32(bottom, 2));
    }
    // To bytes, limited, and transposed: columns (0, 4), (1, 5), ... to
    // rows two at a time.
    const __m128i top = _mm_set1_epi8(63);
    __m128i pair[4];
    for (int i = 0; i < 4; ++i) pair[i] = _mm_min_epu8(_mm_packus_epi16(q[i], q[i + 4]), top);
    const __m128i c01 = _mm_unpacklo_epi8(pair[0], pair[1]), c45 = _mm_unpackhi_epi8(pair[0], pair[1]);
    const __m128i c23 = _mm_unpacklo_epi8(pair[2], pair[3]), c67 = _mm_unpackhi_epi8(pair[2], pair[3]);
    const __m128i upper0123 = _mm_unpacklo_epi16(c01, c23), lower0123 = _mm_unpackhi_epi16(c01, c23);
    const __m128i upper4567 = _mm_unpacklo_epi16(c45, c67), lower4567 = _mm_unpackhi_epi16(c45, c67);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&levels[0][0]), _mm_unpacklo_epi32(upper0123, upper4567));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&levels[2][0]), _mm_unpackhi_epi32(upper0123, upper4567));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&levels[4][0]), _mm_unpacklo_epi32(lower0123, lower4567));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&levels[6][0]), _mm_unpackhi_epi32(lower0123, lower4567));
#else
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            int32_t v = samples[col][row] / 4;
            if (v < 0) v = 0;
            if (v > 63) v = 63;
            levels[row][col] = static_cast<uint8_t>(v);
        }
#endif
}

// The block's pixels (bx + col, by + row), row by row.
__attribute__((noinline)) void DrawBlock(int32_t bx, int32_t by, const int32_t (&samples)[8][8]) {
    uint8_t levels[8][8];
    GreyLevels(samples, levels);
    PlotPixels(static_cast<int16_t>(bx), static_cast<int16_t>(by), 8, 8, &levels[0][0]);
}

__attribute__((noinline)) void RecordBlock(SplashSampleRow& record, int32_t bx, const int32_t (&samples)[8][8]) {
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            record.Samples[static_cast<size_t>(row) * static_cast<size_t>(record.Width) + static_cast<size_t>(bx + col)] =
                samples[col][row];
    ++record.BlockCount;
}

// Whether the block at (bx, by) goes through the inverse DCT: when it can
// be seen, or every block is asked for. Every block is entropy-decoded
// (the bit position, PrevDC and the EOI check depend on it), and drawn
// when it can be seen (PlotPixel would leave out every pixel of the others).
bool Transformed(int32_t bx, int32_t by, const SplashRequest& request) {
    return OnScreen(bx, by) || EveryBlockWanted(request);
}

// What is done with a block once its samples are there: the two tests in
// the loop over the blocks, and the work of the blocks that pass them out
// of it, so that a block that is neither drawn nor recorded costs no call.
__attribute__((always_inline)) inline void DrawAndRecord(int32_t bx, int32_t by, const int32_t (&samples)[8][8],
                                                         const SplashRequest& request) {
    if (OnScreen(bx, by)) DrawBlock(bx, by, samples);
    if (request.Samples != nullptr) RecordBlock(*request.Samples, bx, samples);
}

void DecodeAndDrawBlock(int32_t bx, int32_t by, int16_t& SplashStatus, const SplashRequest& request) {
    SplashStatus = 0;   // as DecodeBlock sets it
    const uint64_t terms = DecodeCoefficientBlock(Decoder.CoefBlock);
    if (!Transformed(bx, by, request)) return;
    TransformBlock(Decoder.CoefBlock, terms, Decoder.FlatSamples);
    DrawAndRecord(bx, by, Decoder.CoefBlock, request);
}

void StartDrawingLoop(const SplashRequest& request) {
    DrawingLoop& loop = Decoder.Loop;
    loop = DrawingLoop{};
    // The block origins stay below 32768 (Width and Height are at most
    // 32767): counting blocks, not comparing a 16-bit origin with the
    // bound, ends the loops where an origin would wrap.
    loop.BlockRows = BlocksCovering(Decoder.FrameHeader.Height);
    loop.BlockColumns = BlocksCovering(Decoder.FrameHeader.Width);
    if (loop.BlockRows == 0 || loop.BlockColumns == 0) return;
    const int32_t seenRows = std::min(loop.BlockRows, PictureScreenHeight / 8);
    const int32_t seenColumns = std::min(loop.BlockColumns, PictureScreenWidth / 8);
    loop.LastSeenBlock = int64_t{seenRows - 1} * loop.BlockColumns + (seenColumns - 1);
    if (SplashSampleRow* record = request.Samples) {
        record->Width = loop.BlockColumns * 8;
        record->Height = loop.BlockRows * 8;
        record->Samples.assign(static_cast<size_t>(record->Width) * 8u, 0);
    }
}

}  // namespace

int32_t BlocksCovering(int16_t n) { return n > 0 ? (int32_t{n} + 7) / 8 : 0; }

bool BeginSplash(int16_t& SplashStatus, const SplashRequest& request) {
    if (request.Samples != nullptr) *request.Samples = SplashSampleRow{};
    Decoder.Loop = DrawingLoop{};
    if (request.Picture != nullptr)
        OpenPictureFile(request.Picture, MissingPictureFile::Refused);
    else
        OpenPictureFile(SplashFileName);
    if (!ReadHeaders(SplashStatus)) return false;

    Beep();
    SetScreenMode(Mode320x200x256);
    for (int16_t i = 0; i < 64; ++i) SetPaletteEntry(i, i, i, i);   // the grey ramp
    StartDrawingLoop(request);
    return true;
}

bool DecodeSplashRow(int16_t& SplashStatus, const SplashRequest& request) {
    DrawingLoop& loop = Decoder.Loop;
    if (loop.NextRow >= loop.BlockRows) return false;
    const int32_t blockRow = loop.NextRow++;
    const int32_t by = blockRow * 8;
    if (request.Samples != nullptr) request.Samples->Top = by;
    for (int32_t blockColumn = 0; blockColumn < loop.BlockColumns; ++blockColumn) {
        if (OutcomeCertain(int64_t{blockRow} * loop.BlockColumns + blockColumn, request)) {
            loop.NextRow = loop.BlockRows;   // the rest of the scan is left out
            break;
        }
        DecodeAndDrawBlock(blockColumn * 8, by, SplashStatus, request);
    }
    PresentFrame();   // one row of blocks is one frame of drawing
    return true;
}

SplashBlockRun DecodeSplashBlocks(int32_t room, int32_t (*blocks)[8][8], uint64_t* terms, int16_t& SplashStatus,
                                  const SplashRequest& request) {
    DrawingLoop& loop = Decoder.Loop;
    SplashBlockRun run;
    if (loop.NextRow >= loop.BlockRows) return run;   // the scan is done
    run.Row = loop.NextRow;
    run.Column = loop.NextColumn;
    const int32_t by = run.Row * 8;
    run.Transform = Transformed(run.Column * 8, by, request);
    // A run is seen or unseen as a whole: it ends at the screen's edge.
    int32_t end = std::min(loop.BlockColumns, run.Column + room);
    if (by < PictureScreenHeight && run.Column < PictureScreenWidth / 8 && !EveryBlockWanted(request))
        end = std::min(end, PictureScreenWidth / 8);
    for (int32_t column = run.Column; column < end; ++column, ++run.Count) {
        if (OutcomeCertain(int64_t{run.Row} * loop.BlockColumns + column, request)) {
            loop.NextRow = loop.BlockRows;   // the rest of the scan is left out
            loop.NextColumn = 0;
            run.EndsRow = true;
            return run;
        }
        SplashStatus = 0;   // as DecodeBlock sets it
        terms[run.Count] = DecodeCoefficientBlock(blocks[run.Count]);
    }
    loop.NextColumn = end;
    if (end == loop.BlockColumns) {
        ++loop.NextRow;
        loop.NextColumn = 0;
        run.EndsRow = true;
    }
    return run;
}

void DrawSplashBlocks(const SplashBlockRun& run, const int32_t (*blocks)[8][8], const SplashRequest& request) {
    if (run.Column == 0 && request.Samples != nullptr) request.Samples->Top = run.Row * 8;
    if (run.Transform)
        for (int32_t i = 0; i < run.Count; ++i) DrawAndRecord((run.Column + i) * 8, run.Row * 8, blocks[i], request);
    if (run.EndsRow) PresentFrame();   // one row of blocks is one frame of drawing
}

void EndSplash(int16_t& SplashStatus) {
    EndScan();   // the position back behind the last byte that gave a bit
    ReadEndOfImage(SplashStatus);
    CloseFile();
    Beep();
    SetScreenMode(Mode80x25Text);
    SetTextSize(80, 25);
}

void ShowSplash(int16_t& SplashStatus, const SplashRequest& request) {
    if (!BeginSplash(SplashStatus, request)) return;
    while (DecodeSplashRow(SplashStatus, request)) {
    }
    EndSplash(SplashStatus);
}

void ShowSplash(int16_t& SplashStatus) { ShowSplash(SplashStatus, SplashRequest{}); }
