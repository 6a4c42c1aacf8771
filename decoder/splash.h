// The splash picture: decoded from the picture file by the program's own
// baseline decoder and drawn on the 320x200 screen.
#pragma once

#include <cstdint>
#include <vector>

// SplashStatus: what reading the picture came to. Each marker reader sets
// its own failure on entry and SplashOk once it has read its segment.
enum SplashStatusCode : int16_t {
    SplashOk = 0,                // every stage read; from ShowSplash: shown in full, EOI behind the data
    SplashNoStartOfImage = 1,    // the file does not begin with SOI
    SplashNoJfifHeader = 2,      // no APP0 with the JFIF identifier right behind SOI
    SplashNoQuantTable = 3,      // no DQT where the first one is expected
    SplashNoFrameHeader = 4,     // no SOF0 directly behind the last DQT
    SplashNoHuffmanTable = 5,    // no DHT directly behind SOF0
    SplashNoScanHeader = 6,      // no SOS behind the last DHT (and the optional DRI)
    SplashNotOneComponent = 7,   // the frame has not exactly one component
    SplashNoEndOfImage = 8,      // drawn, but the two bytes behind the data are not EOI
};

// The picture file, in the current directory.
constexpr char SplashFileName[] = "kfxdata.qwt";

// Opens SplashFileName, reads and draws it; SplashStatus as above.
void ShowSplash(int16_t& SplashStatus);

// Blocks of 8 that cover a line of n samples (T.81 A.2.1: a
// non-interleaved scan of ceil(X / 8) x ceil(Y / 8) blocks). A size of
// 0x8000 or more is negative in its 16-bit field and covers nothing.
int32_t BlocksCovering(int16_t n);

// Program start: every element of the decoder state back to zero, but
// for the inverse DCT's path once chosen.
void ResetDecoder();

// For tools and tests: the samples of one row of blocks, unclamped.
struct SplashSampleRow {
    int32_t Width = 0;       // the drawn area: the picture size rounded up to
    int32_t Height = 0;      // multiples of 8; 0 x 0 before the display phase
    int32_t Top = 0;         // the row of blocks' first line
    int64_t BlockCount = 0;  // blocks decoded so far
    std::vector<int32_t> Samples;   // 8 lines of Width samples
};

// What a tool or test asks of the decoding beyond what the program does,
// given with each step of it: EveryBlock sends every block through the
// inverse DCT, also those nobody sees (for timing the decoder); with
// Samples, after each row of blocks the record holds that row's samples
// (which also takes every block). The program asks for neither: work that
// cannot change the screen, the status or the file position is left out.
struct SplashRequest {
    // A tool's picture by its path, read in place of SplashFileName of the
    // current directory; refused, never created, when it is missing.
    const char* Picture = nullptr;
    bool EveryBlock = false;
    SplashSampleRow* Samples = nullptr;
};

// ShowSplash in its steps, for tools and tests that take each row of
// blocks as it is decoded: ShowSplash is BeginSplash, then DecodeSplashRow
// until it returns false, then EndSplash, with the same request for each.
// Opens the picture file and reads its headers; when the picture is
// accepted, beeps, selects the 320x200 screen with its grey ramp and
// returns true. On false SplashStatus is 1..7 and the file stays open.
bool BeginSplash(int16_t& SplashStatus, const SplashRequest& request = {});
// Decodes and draws the next row of blocks; false when none is left.
bool DecodeSplashRow(int16_t& SplashStatus, const SplashRequest& request = {});
// Checks the EOI marker, closes the file, beeps, returns to the text screen.
void EndSplash(int16_t& SplashStatus);
// ShowSplash with a tool's request.
void ShowSplash(int16_t& SplashStatus, const SplashRequest& request);

// DecodeSplashRow in steps, for a tool that transforms blocks on other
// threads. DecodeSplashBlocks decodes the next blocks of the scan, at
// most `room` and none past the end of their row of blocks, into blocks[]
// with the places of their terms (DecodeCoefficientBlock); when the run
// says Transform, each then goes through TransformBlock (on any thread),
// and DrawSplashBlocks draws and records them, runs in the order they
// were decoded. After the run that ends a row of blocks, DrawSplashBlocks
// presents the frame, where DecodeSplashRow returns. A run of no blocks
// that does not end a row: the scan is done.
struct SplashBlockRun {
    int32_t Row = 0;          // of blocks
    int32_t Column = 0;       // of blocks: the first of the run
    int32_t Count = 0;
    bool Transform = false;   // seen, or every block asked for; the same for all of the run
    bool EndsRow = false;
};
SplashBlockRun DecodeSplashBlocks(int32_t room, int32_t (*blocks)[8][8], uint64_t* terms, int16_t& SplashStatus,
                                  const SplashRequest& request = {});
void DrawSplashBlocks(const SplashBlockRun& run, const int32_t (*blocks)[8][8], const SplashRequest& request = {});
