// The marker segment readers (T.81 Annex B), one per marker, called by
// ShowSplash in its fixed order. Each reader sets its failure status on
// entry and replaces it with 0 once its segment has been read in full.
#pragma once

#include <cstdint>

// The last marker check of any reader: where it read, what, and how many
// of the two bytes were there. Not part of the decoding: it lets a failure
// be reported with what was found.
struct MarkerCheckRecord {
    int32_t Position = 0;
    uint8_t Bytes[2] = {};
    int32_t Present = 0;   // bytes that were in the file, 0..2
    uint8_t AppIdentifier[5] = {};   // an APP0 marker found: the identifier behind it
};
extern MarkerCheckRecord LastMarkerCheck;

// Two bytes of the picture file, high byte first, taken modulo 2^16.
int16_t ReadWord();

void ReadStartOfImage(int16_t& status);                          // SOI, failure 1
void ReadAppHeader(const int16_t& FirstSegment, int16_t& status); // APP0 JFIF, always 2 unless read
void ReadQuantTables(int16_t& status);                           // DQT, failure 3
void ReadFrameHeader(int16_t& status);                           // SOF0, failure 4
void ReadHuffmanTable(int16_t& status);                          // DHT, failure 5
void ReadRestartInterval();                                      // DRI, optional
void ReadScanHeader(int16_t& status);                            // SOS, failure 6
void ReadEndOfImage(int16_t& status);                            // EOI, failure 8
