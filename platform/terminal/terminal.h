// Internals of the terminal host (services/host.h over ncurses and
// libchafa), shared by its files: colours, the signals the host watches,
// the keys read from the terminal, the text screen and the picture. Each
// file keeps its own state and hands results back by return value.
#pragma once

#include <cstdint>
#include <string>

#include <ncurses.h>

// A terminfo string capability of the terminal, or null (terminal_host.cpp).
const char* TerminalCapability(const char* name);
// The bytes that a terminfo string (a capability, or one that tiparm
// filled in) sends, its padding done as tputs does it; "" for null. For
// output written past ncurses.
std::string TerminalBytes(const char* string);

// ---- the character set (terminal_charset.cpp) ----
// Follows the locale's character set (after setlocale).
void CharsetOpen();
bool Utf8Charset();
// For the key decoder: the character of each byte 0x80..0xFF in a locale
// of one byte a character; null in UTF-8 (and in other multi-byte sets,
// whose characters the decoder does not take apart).
const char32_t* SingleByteCharset();
// A code page 437 byte as ncurses shows it in this terminal, with the
// attributes and colour pair given.
void SetCellGlyph(cchar_t& cell, uint8_t byte, attr_t attributes, int pair);
// A code page 437 byte as the bytes the locale writes for it, for output
// past ncurses.
void AppendGlyph(std::string& out, uint8_t byte);

// ---- colours (terminal_colors.cpp) ----
// How the terminal shows colours: none, the 8 ANSI colours (bright ones
// in bold), 16 colours, or the xterm 256-colour palette.
enum class ColorDepth { None, Ansi8, Ansi16, Xterm256 };
// Starts ncurses' colours and says how many the terminal has.
ColorDepth StartColors();
// The ncurses colour pair and attributes that show PC colour 0..15 on PC
// colour 0..15 (0 and none without colours).
int PcColorPair(ColorDepth depth, int foreground, int background);
unsigned PcColorAttributes(ColorDepth depth, int foreground);
// The pair for two colour numbers of the terminal itself.
int TerminalColorPair(int foreground, int background);
// What shows PC colour 0..15 on black, as ncurses does: the terminal's
// sgr0, then its bold, setaf and setab as needed.
std::string PcColorCode(ColorDepth depth, int pcColor);

// ---- signals (terminal_signals.cpp) ----
// Watches the signals that end, stop or resize the program, and keeps the
// terminal's modes as they are now (the shell's). Those that end it from
// outside (SIGTERM, SIGHUP, SIGINT), SIGTSTP (Ctrl-Z itself is a byte in
// raw mode) and SIGWINCH are only noted, for the host to act on in its
// own time; fatal ones (SIGSEGV, SIGABRT, ...) write the reset sequence
// and restore the shell's modes at once, then take their usual course.
void WatchSignals();
// What a fatal signal writes to the terminal: armed once the terminal is
// set up, disarmed when it is left.
void ArmTerminalReset(const std::string& resetSequence);
void DisarmTerminalReset();
// What a fatal signal does to the terminal, done now (async-signal-safe),
// for an end that cannot go through the host's own: GLib's on an error.
void GiveTerminalBackNow();
void StopWatchingSignals();
// Readable whenever a signal was noted: wakes a waiting poll.
int SignalWakeFd();
struct SignalsNoted {
    bool End = false;
    bool Suspend = false;
    bool Resize = false;
};
SignalsNoted TakeSignals();
// False where the program cannot really be stopped: started with
// SIGTSTP ignored, or its process group orphaned (no shell with job
// control above it), where the kernel discards stop signals.
bool JobControlAvailable();
// Stops the program's whole job, as the terminal's Ctrl-Z does with a
// job in a shell; returns when it is continued.
void StopAsJobControlDoes();

// ---- keys (terminal_input.cpp) ----
struct TerminalEvents {
    bool BytesRead = false;
    int Keys = 0;          // handed to KeyArrived
    int Refused = 0;       // characters the PC cannot type
    bool Suspend = false;  // Ctrl-Z, or SIGTSTP from outside
    bool Resize = false;
    bool End = false;      // SIGTERM, SIGHUP or SIGINT from outside
    bool Gone = false;     // the terminal hung up: no key can ever come
};
void InputOpen();
// Waits up to waitMs (-1: for ever, 0: not at all) for the terminal or a
// signal, then decodes what came and hands the keys to KeyArrived.
TerminalEvents ReadTerminal(int waitMs);

// ---- the text screen (terminal_screen.cpp) ----
void ScreenOpen(ColorDepth depth);
// Brings the terminal up to date with the display. `whole` repaints every
// cell (after a resize or a suspension), otherwise only changes are sent.
void Present(bool whole);
// The program waits for a key (the host shows the display first).
void ProgramWaits();
// A key came: a note about the terminal's size, or the hint of how to
// press F1, has been read.
void KeyPressed();
// The cursor shape the program set goes back to the terminal's default.
void RestoreCursorShape();
// After ncurses has left its screen: the final screen printed, so that it
// stays in the terminal's own scrollback.
void PrintFinalScreen();

// ---- the 320x200 picture (terminal_picture.cpp) ----
// Chooses how pictures are shown (kitty or sixel graphics, true colour
// or 256-colour symbols, or grey shades) from what the terminal reports.
void PictureOpen(ColorDepth depth);
void PictureClose();
// Shows the display's frame buffer fitted to the terminal. `whole` after
// anything else touched the terminal (text screen, resize).
void DrawPicture(bool whole);
// Before other output replaces a picture written past ncurses: removes
// graphics that stay on the screen and makes ncurses repaint everything.
void LeavePicture();
