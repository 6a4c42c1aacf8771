// The marker segment readers (T.81 Annex B), one per marker, called by
// ShowSplash in its fixed order. Each reader sets its failure status on
// entry and replaces it with 0 once its segment has been read in full.
#pragma once

#include <cstdint>

// Each marker check is recorded in Decoder.LastMarkerCheck (state.h).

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
