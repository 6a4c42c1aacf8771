// The emulated keyboard: a type-ahead buffer that hosts fill and the
// F1 trap that takes F1 out of the input as soon as it arrives.
#pragma once

#include <cstdint>

// A key as the PC's keyboard service delivers it: an ordinary key is its
// character (code page 437); a function or cursor key is character 0 with
// the PC scan code. Ctrl-Break is character 0 with scan code 0.
struct Key {
    uint8_t Char = 0;
    uint8_t Scan = 0;
};

constexpr uint8_t ScanF1 = 0x3B;     // F2..F10 follow: 0x3C..0x44
constexpr uint8_t ScanF10 = 0x44;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPgUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPgDn = 0x51;
constexpr uint8_t ScanIns = 0x52;
constexpr uint8_t ScanDel = 0x53;

constexpr Key CharKey(uint8_t c) { return Key{c, 0}; }
constexpr Key ScanKey(uint8_t scan) { return Key{0, scan}; }
constexpr Key CtrlBreakKey{0, 0};
constexpr uint8_t CtrlC = 3;
constexpr uint8_t EnterChar = 13;
constexpr uint8_t EscChar = 27;
constexpr uint8_t BackspaceChar = 8;

// Ctrl-C or Ctrl-Break: the keys that break line input.
constexpr bool IsBreak(Key key) { return key.Char == CtrlC || (key.Char == 0 && key.Scan == 0); }

// Called by a host for every key it reads, in the order typed.
void KeyArrived(Key key);

// Whether the F1 trap takes F1 now: a host whose keyboard may lack the
// key can say how else to press it.
bool F1Trapped();
