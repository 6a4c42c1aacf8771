/*
 * Turns a splash status into three pieces of text: a fixed meaning, a finding that depends on the
 * file, and advice. Meaning and advice depend on the status alone, while the finding is built from
 * what the decoder left in its global state. It therefore has to be asked for before ResetDecoder
 * or another marker check replaces that record.
 */
#include "decoder/splash_report.h"

#include <cstdio>

#include "decoder/markers.h"
#include "decoder/splash.h"
#include "decoder/state.h"

namespace {

// T.81 Table B.1, the marker codes, by the second byte of the marker.
std::string MarkerName(uint8_t code) {
    // The longest result, "SOF14 (differential progressive, arithmetic)", takes 45 bytes with its
    // terminating zero; a longer kind would be cut off by snprintf.
    char name[48];
    if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
        // Indexed by code - 0xC0, so the empty strings at 4, 8 and 12 must stay: they hold the
        // places of the three codes excluded above, which the switch names. 0xC2 gives "SOF2
        // (progressive)".
        static const char* const kinds[16] = {
            "baseline",           "extended sequential", "progressive",           "lossless",
            "",                   "differential sequential", "differential progressive", "differential lossless",
            "",                   "extended sequential, arithmetic", "progressive, arithmetic", "lossless, arithmetic",
            "",                   "differential sequential, arithmetic", "differential progressive, arithmetic",
            "differential lossless, arithmetic"};
        std::snprintf(name, sizeof name, "SOF%d (%s)", code - 0xC0, kinds[code - 0xC0]);
        return name;
    }
    if (code >= 0xD0 && code <= 0xD7) {
        std::snprintf(name, sizeof name, "RST%d", code - 0xD0);
        return name;
    }
    if (code >= 0xE0 && code <= 0xEF) {
        std::snprintf(name, sizeof name, "APP%d", code - 0xE0);
        return name;
    }
    switch (code) {
        case 0xC4: return "DHT";
        case 0xC8: return "JPG";
        case 0xCC: return "DAC";
        case 0xD8: return "SOI";
        case 0xD9: return "EOI";
        case 0xDA: return "SOS";
        case 0xDB: return "DQT";
        case 0xDC: return "DNL";
        case 0xDD: return "DRI";
        case 0xDE: return "DHP";
        case 0xDF: return "EXP";
        case 0xFE: return "COM";
        default: break;
    }
    std::snprintf(name, sizeof name, "marker 0xFF 0x%02X", code);
    return name;
}

// An APP0 identifier as text: up to its zero byte, other bytes that are
// no printable ASCII in hex.
std::string IdentifierText(const uint8_t (&identifier)[5]) {
    std::string text;
    for (uint8_t byte : identifier) {
        // Without a zero byte the loop ends after all five bytes, so the array needs no
        // terminator.
        if (byte == 0) break;
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        // Quote and backslash go out in hex too, so the closing quote and the escapes stay
        // unambiguous: a byte 0x22 becomes \x22.
        text += byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' ? std::string(1, static_cast<char>(byte)) : hex;
    }
    return "\"" + text + "\"";
}

// What the last marker check found; for status 2, the APP0 reader's, with
// the identifier it read behind an APP0 marker.
std::string FoundByLastCheck(int16_t status) {
    const MarkerCheckRecord& check = Decoder.LastMarkerCheck;
    const std::string where = " at byte " + std::to_string(check.Position);
    // Positions count from 1, so nothing present at byte 1 means an empty file.
    if (check.Present == 0)
        return check.Position > 1 ? "the file ends before byte " + std::to_string(check.Position) : "the file is empty";
    // Here the marker itself was the expected one, so naming it alone would not explain the
    // failure; the identifier does. Under any other status an APP0 is reported by name below.
    if (status == SplashNoJfifHeader && check.Bytes[0] == 0xFF && check.Present == 2 && check.Bytes[1] == 0xE0)
        return "found APP0 with the identifier " + IdentifierText(check.AppIdentifier) + where;
    if (check.Bytes[0] == 0xFF && check.Present == 2) return "found " + MarkerName(check.Bytes[1]) + where;
    char found[48];
    // Only Bytes[0] came from the file, so the second byte is not printed. The text ends in a
    // comma because the position follows: "0xFF, at byte 1".
    if (check.Present == 1)
        std::snprintf(found, sizeof found, "found the last byte of the file, 0x%02X,", check.Bytes[0]);
    else
        std::snprintf(found, sizeof found, "found bytes 0x%02X 0x%02X (no marker)", check.Bytes[0], check.Bytes[1]);
    return found + where;
}

}  // namespace

const char* SplashStatusMeaning(int16_t status) {
    switch (status) {
        case SplashOk: return "the picture was read and shown in full and the EOI marker follows the scan data";
        case SplashNoStartOfImage: return "the file does not begin with the SOI marker 0xFF 0xD8";
        case SplashNoJfifHeader: return "the segment after SOI is not an APP0 segment with the JFIF identifier";
        case SplashNoQuantTable: return "no DQT segment where the first one is expected";
        case SplashNoFrameHeader: return "no SOF0 segment directly after the last DQT segment";
        case SplashNoHuffmanTable: return "no DHT segment directly after the SOF0 segment";
        case SplashNoScanHeader: return "no SOS segment after the last DHT segment and the optional DRI segment";
        case SplashNotOneComponent: return "the frame does not have exactly one component";
        case SplashNoEndOfImage: return "the picture was decoded and drawn, but the two bytes after the scan data are not the EOI marker 0xFF 0xD9";
    }
    return "unknown status";
}

std::string SplashFailureFinding(int16_t status) {
    // Tested before the range below, which includes this status: the component count failed here,
    // not a marker.
    if (status == SplashNotOneComponent)
        return "the frame has " + std::to_string(Decoder.FrameHeader.ComponentCount) + " components";
    if (status < SplashNoStartOfImage || status > SplashNoEndOfImage) return "";
    // Statuses 1 to 6 and 8 are a marker check that failed, the last one made.
    return FoundByLastCheck(status);
}

const char* SplashRemedy(int16_t status) {
    // The range stops short of SplashNoEndOfImage, whose picture was drawn; callers can test for
    // the empty string to leave the advice out.
    if (status >= SplashNoStartOfImage && status <= SplashNotOneComponent)
        return "re-encode as baseline grey, e.g. cjpeg -grayscale -baseline";
    return "";
}
