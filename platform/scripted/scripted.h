// The scripted host: keys come from a script given by a test or tool,
// nothing is shown, nothing waits, and the beeps and frames are counted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "services/display.h"
#include "services/keyboard.h"

// One burst of keys of a script. A burst with AfterPolls < 0 arrives when
// the program waits for a key; one with AfterPolls = n >= 0 arrives at
// the n-th poll of the host (every service call polls) after the burst
// before it arrived, so that a key can be pressed in the middle of
// drawing or of line input.
struct ScriptBurst {
    std::vector<Key> Keys;
    int AfterPolls = -1;
};

// Keys typed as text: '\r' is Enter, '\b' Backspace, '\x1b' Esc.
ScriptBurst Typed(const std::string& text);
// Keys pressed together, when the program waits (or after n polls).
ScriptBurst Pressed(std::vector<Key> keys, int afterPolls = -1);
inline ScriptBurst F1Pressed(int afterPolls = -1) { return Pressed({ScanKey(ScanF1)}, afterPolls); }

// Thrown by HostWait when the program waits for a key and the script has
// nothing left: the run ends there, as a person would walk away.
struct ScriptExhausted {};

// Replaces the script and zeroes the counters.
void LoadScript(std::vector<ScriptBurst> script);
// After LoadScript: once the script has run out, the host reports that no
// key can ever come (as a terminal that hung up), instead of throwing
// ScriptExhausted.
void ScriptEndsInHangUp();
int ScriptedBeeps();       // how often the bell sounded (HostBeep and HostBell)
int ScriptedFrames();
int ScriptedWaits();       // how often the program waited for a key
size_t ScriptedBurstsLeft();   // bursts of the script not yet delivered
// After LoadScript: the host keeps a copy of the display at every frame
// the program presents, for ScriptedLastFrame (off by default: the copy
// would weigh on the splash benchmark).
void ScriptKeepsLastFrame();
// The display as it stood at the last frame the program presented: the
// splash picture, which is gone from the display once the text screen is
// back.
const EmulatedDisplay& ScriptedLastFrame();
