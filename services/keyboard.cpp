// The type-ahead buffer and the F1 trap.
#include <deque>

#include "services/host.h"
#include "services/internal.h"
#include "services/services.h"

namespace {

// Far more than the PC's 15 keys, so that a pasted line arrives whole, but
// bounded: keys beyond it are dropped.
constexpr size_t TypeAheadLimit = 4096;

std::deque<Key> Buffer;

bool TrapArmed = false;
bool TrapPressed = false;
TrapHandler Handler = nullptr;

bool IsF1(Key key) { return key.Char == 0 && key.Scan == ScanF1; }

}  // namespace

void KeyArrived(Key key) {
    if (TrapArmed && IsF1(key)) {
        TrapPressed = true;
        return;
    }
    if (Buffer.size() < TypeAheadLimit) Buffer.push_back(key);
}

bool F1Trapped() { return TrapArmed; }

void ServiceKeyboard() { HostPoll(); }

namespace {

// Waits for the host to hand over a key; when none can ever come, the
// program ends as it always ends.
void AwaitKey() {
    if (!HostWait()) Terminate();
}

}  // namespace

bool TakeKey(Key& key) {
    if (Buffer.empty()) return false;
    key = Buffer.front();
    Buffer.pop_front();
    return true;
}

Key WaitKey() {
    ServiceKeyboard();
    Key key;
    while (!TakeKey(key)) AwaitKey();
    return key;
}

void DiscardTypeAhead() {
    ServiceKeyboard();
    Buffer.clear();
}

bool BreakWaiting() {
    for (Key key : Buffer)
        if (IsBreak(key)) return true;
    return false;
}

void RemoveTrap() {
    TrapArmed = false;
    TrapPressed = false;
    Handler = nullptr;
}

void ResetKeyboard() {
    Buffer.clear();
    RemoveTrap();
}

std::string PollKey() {
    ServiceKeyboard();
    Key key;
    while (TakeKey(key)) {
        if (key.Char != 0) return std::string(1, static_cast<char>(key.Char));
        if (key.Scan == 0) continue;   // Ctrl-Break is never delivered
        return std::string{'\0', static_cast<char>(key.Scan)};
    }
    return std::string();
}

void TrapF1(TrapHandler handler) {
    ServiceKeyboard();
    RemoveTrap();
    Handler = handler;
    TrapArmed = handler != nullptr;
}

void CheckEvents() {
    ServiceKeyboard();
    if (!TrapArmed || !TrapPressed) return;
    TrapPressed = false;
    Handler();
}

void WaitForKeyboard() {
    ServiceKeyboard();
    while (Buffer.empty() && !(TrapArmed && TrapPressed)) AwaitKey();
}
