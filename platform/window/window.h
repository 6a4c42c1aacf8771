// Internals of the window host (host.h over SDL2), shared by its files:
// the window's screen, the keys SDL reports, and the bell.
#pragma once

#include <SDL.h>

#include <string>

#include "services/display.h"

// ---- the command line (window_command.cpp) ----
extern bool StartFitted;       // --fit
extern bool StartFullScreen;   // --full-screen

// ---- the screen ----
// Opens the window, 2x where the desktop has room for it. False, with the
// reason, when it cannot.
bool ScreenOpen(std::string& why);
void ScreenClose();
// Shows the display, the text cursor in the phase given: draws only what
// changed since the last time.
void ScreenShow(const EmulatedDisplay& display, bool cursorOn);
// The window lost what it showed (exposed, resized): the next
// ScreenShow draws everything.
void ScreenLost();
void ScreenToggleFullscreen();
// Whole-number scaling (the default) or fit mode, which fills the window
// at 4:3 with sharp dots.
void ScreenToggleFit();
void ScreenHide();
void ScreenTitle(const std::string& title);
// Gives the window the icon of the desktop entry.
void SetWindowIcon(SDL_Window* window);

// ---- screenshots ----
// Where they go: the pictures folder of xdg-user-dirs, else the home folder.
std::string PicturesFolder();
// Saves the display as a PNG there, named by the date and time; what
// happened, in words for the window's title.
std::string SaveScreenshot(const EmulatedDisplay& display);

// ---- keys ----
// Hands the PC key of a key press, if it has one, to KeyArrived. Text is
// left to TakeText, which SDL sends for printable keys.
void TakeKeyDown(const SDL_KeyboardEvent& event);
// Hands each character of typed text (UTF-8) that code page 437 has to
// KeyArrived.
void TakeText(const char* utf8);
extern unsigned long KeysDelivered;   // keys handed to KeyArrived so far

// ---- the bell ----
void SoundOpen();
void SoundClose();
// Starts the PC speaker's tone, about 800 Hz for a quarter second, on a
// sound output opened for it; a tone still sounding starts again. Without
// an output the bell is silent.
void SoundTone();
// When the tone is over: closes the output. Before, how many milliseconds
// until then; -1 when no output is open.
void SoundRest();
int SoundMillisecondsToRest();
