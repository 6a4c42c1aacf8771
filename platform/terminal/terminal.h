// Internals of the terminal host (host.h over ncurses and libchafa),
// shared by its files: the screen in the terminal, the keys read from
// it, the 320x200 picture and the code page 437 glyphs.
#pragma once

#include <cstdint>
#include <string>

// ---- code page 437 ----
// The printable glyph of a byte as the PC draws it (0 shows as a blank).
char32_t Cp437Glyph(uint8_t byte);
// The byte of a typed character: ASCII as it is, 128..255 where code
// page 437 has the character, otherwise -1.
int Cp437FromUnicode(char32_t c);
// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);

// ---- colours ----
// How the terminal shows colours: none, the 8 ANSI colours (bright ones
// in bold), 16 colours, or the xterm 256-colour palette.
enum class ColorDepth { None, Ansi8, Ansi16, Xterm256 };
extern ColorDepth Depth;
// An ncurses colour pair for a foreground and background colour number of
// the terminal (allocated on first use).
int ColorPair(int foreground, int background);
// The terminal's colour number for PC colour 0..15.
int PcColorIndex(int pcColor);

// ---- keys ----
void DefineKeyAliases();
// Reads what the terminal sent, waiting up to waitMs (-1: for ever) for
// its first byte: keys go to KeyArrived, escape sequences that are no
// key are dropped whole. False when nothing came.
bool ReadInput(int waitMs);
extern unsigned long KeysDelivered;   // keys handed to KeyArrived so far
extern bool ResizeSeen;               // the terminal changed its size

// ---- the 320x200 picture ----
// Chooses how pictures are shown (kitty or sixel graphics, true colour
// or indexed symbols) from what the terminal reports of itself.
void PictureOpen();
void PictureClose();
// Shows the display's frame buffer fitted to the terminal. `whole` after
// anything else touched the terminal (text screen, resize).
void DrawPicture(bool whole);
// Before other output replaces a picture written past ncurses: removes
// graphics that stay on the screen and makes ncurses repaint everything.
void LeavePicture();
