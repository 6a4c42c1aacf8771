// Shared between the service files; not for callers of the services.
#pragma once

#include <string>

#include "services/display.h"
#include "services/keyboard.h"

// The emulated display, as the screen operations change it; everything
// else sees it as Display, read only.
extern EmulatedDisplay WritableDisplay;

// Every console and keyboard operation starts here: keys that have
// arrived meanwhile go into the buffer (and F1 into the trap) at once.
void ServiceKeyboard();

// Takes the next key from the buffer; false when it is empty.
bool TakeKey(Key& key);
// Blocks until a key can be taken, and takes it.
Key WaitKey();
// Drops every key typed ahead.
void DiscardTypeAhead();
// True when a Ctrl-C or Ctrl-Break is among the keys waiting.
bool BreakWaiting();
// Switches the F1 trap off and forgets its handler and any press.
void RemoveTrap();
void ResetKeyboard();

// Text output at the cursor, with the wrapping and scrolling rules of
// PrintLine but no line end.
void PutText(const std::string& text);
// Column 1 of the next row, scrolling the text rows when needed.
void NewRow();

// "*Break*" at the cursor, then the common ending.
[[noreturn]] void BreakProgram();

void ResetDisplay();
void ResetPictureFile();
