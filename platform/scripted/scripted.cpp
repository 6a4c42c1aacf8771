#include "platform/scripted/scripted.h"

#include <deque>
#include <utility>

#include "services/host.h"

namespace {

std::deque<ScriptBurst> Script;
int PollsSinceBurst = 0;
int Beeps = 0;
int Frames = 0;
int Waits = 0;
bool HangsUp = false;
bool KeepsLastFrame = false;
EmulatedDisplay LastFrame;
bool LastFrameTaken = false;   // LastFrame differs from a fresh display

void Deliver() {
    for (Key key : Script.front().Keys) KeyArrived(key);
    Script.pop_front();
    PollsSinceBurst = 0;
}

}  // namespace

ScriptBurst Typed(const std::string& text) {
    ScriptBurst burst;
    for (char c : text) burst.Keys.push_back(CharKey(static_cast<uint8_t>(c)));
    return burst;
}

ScriptBurst Pressed(std::vector<Key> keys, int afterPolls) {
    return ScriptBurst{std::move(keys), afterPolls};
}

void LoadScript(std::vector<ScriptBurst> script) {
    Script.assign(script.begin(), script.end());
    PollsSinceBurst = 0;
    Beeps = Frames = Waits = 0;
    HangsUp = false;
    KeepsLastFrame = false;
    // Only once written: a timed run takes no frame, and clearing the
    // display-sized copy would touch every one of its pages for nothing.
    if (LastFrameTaken) LastFrame = EmulatedDisplay{};
    LastFrameTaken = false;
}

void ScriptEndsInHangUp() { HangsUp = true; }
void ScriptKeepsLastFrame() { KeepsLastFrame = true; }

int ScriptedBeeps() { return Beeps; }
int ScriptedFrames() { return Frames; }
int ScriptedWaits() { return Waits; }
size_t ScriptedBurstsLeft() { return Script.size(); }
const EmulatedDisplay& ScriptedLastFrame() { return LastFrame; }

bool HostOpen(std::string&) { return true; }
void HostClose() {}

void HostPoll() {
    ++PollsSinceBurst;
    while (!Script.empty() && Script.front().AfterPolls >= 0 &&
           PollsSinceBurst >= Script.front().AfterPolls)
        Deliver();
}

bool HostWait() {
    ++Waits;
    // A timed burst still pending arrives now: time passes while waiting.
    if (Script.empty()) {
        if (HangsUp) return false;
        throw ScriptExhausted{};
    }
    Deliver();
    return true;
}

void HostPresentFrame() {
    ++Frames;
    if (!KeepsLastFrame) return;
    LastFrame = Display;
    LastFrameTaken = true;
}
void HostBeep() { ++Beeps; }
void HostBell() { ++Beeps; }
