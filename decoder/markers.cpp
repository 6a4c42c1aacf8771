// The marker segment readers: T.81 B.2 (frame, scan and table segments)
// and the JFIF APP0 header, each segment read field by field in file
// order through the picture file's byte stream.
#include "decoder/markers.h"

#include <cstring>

#include "decoder/splash.h"
#include "decoder/state.h"
#include "services/services.h"

namespace {

uint8_t ReadByte() {
    uint8_t byte = 0;
    ReadBytes(&byte, 1);
    return byte;
}

// A length field as the file holds it: T.81's Lp, Lq, ... are unsigned.
int32_t ReadLength() { return static_cast<uint16_t>(ReadWord()); }

// The marker check (T.81 B.1.1.2): both bytes of one two-byte field.
bool MarkerIs(uint8_t code) {
    uint8_t marker[2] = {};
    const int32_t position = GetPosition();
    ReadBytes(marker, 2);
    Decoder.LastMarkerCheck = {position, {marker[0], marker[1]}, GetPosition() - position};
    return marker[0] == 0xFF && marker[1] == code;
}

// The check of an optional or repeated segment: on a mismatch the
// position goes back over the two bytes, so that the next reader sees
// them. Every such reader runs after SOI has been read and starts at
// position 3 or later, so this never goes before the start of the file.
bool FindMarker(uint8_t code) {
    if (MarkerIs(code)) return true;
    SetPosition(GetPosition() - 2);
    return false;
}

// T.81 Annex C, Figure C.1 Generate_size_table: HUFFSIZE with its
// terminating zero at index `count`.
void GenerateSizeTable(const int16_t (&Bits)[17], int16_t* size) {
    int k = 0;
    for (int16_t i = 1; i <= 16; ++i)
        for (int j = 1; j <= Bits[i]; ++j) size[k++] = i;
    size[k] = 0;
}

// T.81 Annex C, Figure C.2 Generate_code_table. Sizes never decrease and
// the list ends in a zero, so both inner loops end: the table has at most
// 191 codes and the code value stays below 192 * 2^16.
void GenerateCodeTable(const int16_t* size, int32_t* code) {
    int k = 0;
    int32_t next = 0;
    int16_t length = size[0];
    for (;;) {
        do {
            code[k] = next;
            ++next;
            ++k;
        } while (size[k] == length);
        if (size[k] == 0) return;
        do {
            next *= 2;
            ++length;
        } while (size[k] != length);
    }
}

}  // namespace

int16_t ReadWord() {
    uint8_t word[2] = {};
    ReadBytes(word, 2);
    return WrapToInt16(word[0] * 256u + word[1]);
}

void ReadStartOfImage(int16_t& status) {
    status = SplashNoStartOfImage;
    if (MarkerIs(0xD8)) status = SplashOk;
}

void ReadAppHeader(const int16_t& FirstSegment, int16_t& status) {
    status = SplashNoJfifHeader;
    if (!FindMarker(0xE0)) return;
    const int32_t Lp = ReadLength();
    const int32_t behindLength = GetPosition();
    uint8_t identifier[5] = {};
    ReadBytes(identifier, 5);
    std::memcpy(Decoder.LastMarkerCheck.AppIdentifier, identifier, 5);
    if (std::memcmp(identifier, "JFIF", 5) != 0) {
        // Another application's APP0: skip to the end of the segment. A
        // length below 7 ends the segment before the identifier does:
        // the segment then ends where its length says (a length below 2,
        // which cannot even count the length field, as 2).
        if (Lp >= 7)
            SetPosition(GetPosition() + Lp - 7);
        else
            SetPosition(behindLength + (Lp < 2 ? 2 : Lp) - 2);
        return;
    }
    // The look-ahead call leaves a further JFIF header half read.
    if (FirstSegment != 1) return;

    JfifRecord& jfif = Decoder.JfifInfo;
    ReadBytes(jfif.Version, 2);
    jfif.Units = ReadByte();
    jfif.XDensity = ReadWord();
    jfif.YDensity = ReadWord();
    jfif.XThumbnail = ReadByte();
    jfif.YThumbnail = ReadByte();
    // Xt * Yt thumbnail pixels of 3 bytes each: at most 195075 bytes.
    SetPosition(GetPosition() + 3 * int32_t{jfif.XThumbnail} * int32_t{jfif.YThumbnail});
    status = SplashOk;
}

void ReadQuantTables(int16_t& status) {
    status = SplashNoQuantTable;
    if (!FindMarker(0xDB)) return;
    // B.2.4.1: Lq = 2 + 65 n for n 8-bit tables.
    int32_t remaining = ReadLength() - 2;
    for (;;) {
        const uint8_t PqTq = ReadByte();   // Pq, the precision, is not examined
        const int Tq = PqTq & 15;
        if (Tq >= QuantTableSlots) return;   // T.81 B.2.4.1 requires Tq 0..3: refused
        for (int k = 0; k < 64; ++k) Decoder.QuantTable[Tq][k] = ReadByte();
        remaining -= 65;
        Decoder.QuantTableCount = WrapToInt16(static_cast<uint32_t>(Decoder.QuantTableCount) + 1u);
        if (remaining == 0) break;
        // Not room for another whole 8-bit table: Lq is not 2 + 65 n (a
        // 16-bit table, Pq = 1, among others). The program's own rule (it
        // reads 8-bit tables only, as T.81 B.2.4.1 requires Pq = 0 for
        // 8-bit samples): refused, behind the last table read.
        if (remaining < 65) return;
    }
    status = SplashOk;
}

void ReadFrameHeader(int16_t& status) {
    status = SplashNoFrameHeader;
    if (!FindMarker(0xC0)) return;
    ReadWord();   // Lf
    FrameRecord& frame = Decoder.FrameHeader;
    frame.Precision = ReadByte();
    frame.Height = ReadWord();
    frame.Width = ReadWord();
    frame.ComponentCount = ReadByte();
    const int Nf = frame.ComponentCount;
    for (int c = 1; c <= Nf; ++c) {
        const uint8_t Ci = ReadByte();
        const uint8_t HiVi = ReadByte();
        const uint8_t Tqi = ReadByte();
        // The program's own limit (T.81 B.2.2 allows Nf up to 255):
        // components beyond the third are read past and not kept; such a
        // frame fails the one-component check of the splash driver.
        if (c > MaxComponents) continue;
        ComponentEntry& component = Decoder.ComponentTable[c - 1];
        component.Id = Ci;
        component.HSampling = HiVi / 16;
        component.VSampling = HiVi & 15;
        component.QuantSelector = Tqi;
    }
    status = SplashOk;
}

void ReadHuffmanTable(int16_t& status) {
    status = SplashNoHuffmanTable;
    if (!FindMarker(0xC4)) return;
    ReadWord();   // Lh
    int16_t Bits[17] = {};   // BITS, L1..L16 at 1..16
    const uint8_t TcTh = ReadByte();
    const int Tc = TcTh / 16;
    const int Th = TcTh & 15;
    // T.81 B.2.4.2 requires Tc 0 or 1, and baseline Th 0 or 1: refused.
    if (Tc >= HuffClasses || Th >= HuffTableSlots) return;
    int total = 0;
    for (int i = 1; i <= 16; ++i) {
        Bits[i] = ReadByte();
        total += Bits[i];
    }
    // The program's own limit (T.81 B.2.4.2 allows up to 256 values): 191
    // codes and the terminating zero fill a slot; more are refused before
    // the slot is touched.
    if (total > MaxHuffCodes) return;

    int16_t* value = Decoder.HuffVal[Tc][Th];
    int k = 0;
    for (int i = 1; i <= 16; ++i)
        for (int j = 1; j <= Bits[i]; ++j) value[k++] = ReadByte();
    int16_t* size = Decoder.HuffSize[Tc][Th];
    GenerateSizeTable(Bits, size);
    // No counts at all: an empty table, its terminating zero at entry 0
    // and no codes to generate.
    if (total > 0) GenerateCodeTable(size, Decoder.HuffCode[Tc][Th]);
    status = SplashOk;
}

void ReadRestartInterval() {
    if (!FindMarker(0xDD)) return;
    ReadWord();   // Lr
    Decoder.FrameHeader.RestartInterval = ReadWord();   // Ri, sign-extended
}

void ReadScanHeader(int16_t& status) {
    status = SplashNoScanHeader;
    if (!FindMarker(0xDA)) return;
    ReadWord();   // Ls
    const int Ns = ReadByte();
    for (int j = 1; j <= Ns; ++j) {
        const uint8_t Csj = ReadByte();
        const uint8_t TdjTaj = ReadByte();
        if (j > MaxComponents) continue;   // the program's own limit: read past, not kept
        ScanComponentEntry& component = Decoder.ScanComponentTable[j - 1];
        component.Id = Csj;
        component.DcSelector = TdjTaj / 16;
        component.AcSelector = TdjTaj & 15;
    }
    uint8_t SsSeAhAl[3] = {};
    ReadBytes(SsSeAhAl, 3);
    status = SplashOk;
}

void ReadEndOfImage(int16_t& status) {
    status = SplashNoEndOfImage;
    if (MarkerIs(0xD9)) status = SplashOk;
}
