// The console and device operations the program is built on: screens,
// text, line input, the keyboard and its F1 trap, the bell, the picture
// file and the program's end. Plain procedures over the emulated display
// (display.h) and keyboard (keyboard.h).
#pragma once

#include <cstdint>
#include <string>

#include "services/screen_modes.h"

// ---- screens and text ----
void SetScreenMode(int16_t mode);            // screen_modes.h; anything else is fatal
void SetTextSize(int16_t cols, int16_t rows); // 80 x 25 on the text screen
void ClearScreen();
void SetColor(int16_t color);                // foreground 0..15, background black; else fatal
void PrintLine(const std::string& text);
std::string InputLine(const std::string& prompt);

// ---- keyboard and F1 trap ----
std::string PollKey();                       // "" / one character / "\0" + scan code
using TrapHandler = void (*)();
void TrapF1(TrapHandler handler);
void CheckEvents();
// Blocks until a key is waiting or an F1 press was recorded. Lets a
// polling loop sleep instead of spinning.
void WaitForKeyboard();

// ---- bell and graphics ----
void Beep();
void SetPaletteEntry(int16_t index, int16_t red, int16_t green, int16_t blue);
void PlotPixel(int16_t x, int16_t y, int16_t color);
// PlotPixel for every pixel of a rectangle of width x height at (x, y),
// row by row, the colours given in that order: the same pixels drawn and
// the same effects as those calls, in one.
void PlotPixels(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* colors);
// A frame of drawing is complete; an interactive display shows it and
// paces the drawing, but only when the frame drew something.
void PresentFrame();

// ---- the picture file ----
// The program's picture file is created empty when it is missing; a
// picture a person named to a tool is not, and its absence is refused as
// CannotOpen.
enum class MissingPictureFile : uint8_t { Created, Refused };
void OpenPictureFile(const std::string& name, MissingPictureFile missing = MissingPictureFile::Created);
void ReadBytes(uint8_t* field, int count);   // count 1..5; past the end reads 0
// ReadBytes for any count >= 0, for reading ahead: returns how many of the
// bytes were in the file, which is how far the position advanced.
int32_t ReadBytesUpTo(uint8_t* field, int32_t count);
int32_t GetPosition();                       // 1-based
void SetPosition(int32_t position);          // below 1 is fatal
void CloseFile();
// Why OpenPictureFile ended the program with a Path/File access error.
enum class PictureFileRefusal : uint8_t {
    None,
    CannotOpen,     // the name is there, but opening it failed
    CannotCreate,   // the name is missing, and creating it failed
    NotAFile,       // the name is a directory, a FIFO, a device, ...
};
// What the last OpenPictureFile found: whether the open created the file,
// the file's size, and why it was refused. For the words a person reads
// when the program ends before its menu.
struct PictureFileFacts {
    bool Created = false;
    int64_t Size = 0;
    PictureFileRefusal Refusal = PictureFileRefusal::None;
    int Error = 0;            // the system's error number for CannotOpen and CannotCreate
    bool Directory = false;   // NotAFile: the name is a directory
};
PictureFileFacts LastPictureFileFacts();

// ---- the end ----
[[noreturn]] void Terminate();

enum class FatalErrorKind {
    IllegalFunctionCall,
    PathFileAccessError,
    OutOfMemory,
    BadRecordNumber,
    Overflow,
    DivisionByZero,
};
// The fatal error report and the common ending; never returns.
[[noreturn]] void FatalError(FatalErrorKind kind);
// Whether the run ended on a fatal error, and which: for the words a
// person reads once the program has ended.
struct FatalErrorFacts {
    bool Happened = false;
    FatalErrorKind Kind = FatalErrorKind::IllegalFunctionCall;
};
FatalErrorFacts LastFatalError();

// ---- the run as a whole ----
// How control leaves the program: thrown by Terminate, caught by the one
// loop at the top (frontend), which returns ExitCode.
struct ProgramEnded {
    int ExitCode = 0;
};

// Program start: every service back to its initial state (display in
// mode 0 with the standard palette, keyboard empty, trap disarmed, no file).
void ResetServices();
