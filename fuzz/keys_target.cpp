// The keys target: the input is what a person types, from the first key
// to the last, into the whole program (the splash of a tiny picture, the
// menu, the processes, line input). This file is also the target's host:
// it hands the keys over as the program polls and waits, and it looks at
// the screen whenever the program waits for a key.
//
// The input, byte by byte:
//   c (1..255)  the character key c (code page 437; 3 Ctrl-C, 8 Backspace,
//               13 Enter, 27 Esc)
//   0 s         the key of scan code s (0x3B F1, 0x47 Home, 0x4B Left,
//               0x52 Ins, 0x53 Del, ...); 0 0 is Ctrl-Break
//   0 0xFE      the keys after it arrive when the program next waits
//   0 0xFF n    the keys after it arrive n polls later: in the middle of
//               drawing, of line input, of anything
// The keys before the first of these arrive at the first wait. When the
// program waits and no key is left, the person has walked away: the run
// ends there.
//
// The rules: the program ends only by "Goodbye." or by "*Break*" and the
// common ending, with exit code 0; whenever it waits, the screen holds
// nothing but text, in the text colours, with no byte that was neither
// printed (the program's texts are plain ASCII) nor typed, and its last
// row stays empty; a process screen is one step, a menu screen is the
// menu as first drawn; and no wait of a kind (at the prompt, in a
// process) is deeper in the stack or holds more heap than the first one,
// whatever the number of returns to the menu before it.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/work_directory.h"
#include "services/display.h"
#include "services/host.h"
#include "services/keyboard.h"
#include "tests/support/picture_files.h"
#include "tests/support/screen_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define CEREVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CEREVANE_ASAN 1
#endif
#endif
#ifdef CEREVANE_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// ---- the script of one input ----

constexpr uint8_t NextWait = 0xFE;
constexpr uint8_t AfterPolls = 0xFF;

struct Burst {
    std::vector<Key> Keys;
    int AfterPolls = -1;   // < 0: at the next wait
};

std::deque<Burst> ScriptOf(const uint8_t* data, size_t size) {
    std::deque<Burst> script(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            script.back().Keys.push_back(CharKey(data[i]));
            continue;
        }
        const uint8_t scan = i + 1 < size ? data[++i] : 0;
        if (scan == NextWait) {
            script.emplace_back();
        } else if (scan == AfterPolls) {
            script.emplace_back();
            script.back().AfterPolls = i + 1 < size ? data[++i] : 0;
        } else {
            script.back().Keys.push_back(ScanKey(scan));
        }
    }
    return script;
}

// ---- what the run has done so far ----

struct WalkedAway {};

enum Waiting { AtPrompt, InProcess, ForAnyKey };

struct RunWatch {
    std::deque<Burst> Script;
    int PollsSinceBurst = 0;
    bool Typed[256] = {};
    std::string Broken;                 // the first rule broken
    bool HaveMenu = false;
    TextCell Menu[14][MaxTextCols] = {};   // the menu as first drawn
    bool HaveFirst[2] = {};
    uintptr_t Stack[2] = {};
    size_t Heap[2] = {};
};

RunWatch Watch;

void Deliver() {
    for (Key key : Watch.Script.front().Keys) {
        if (key.Char != 0) Watch.Typed[key.Char] = true;
        KeyArrived(key);
    }
    Watch.Script.pop_front();
    Watch.PollsSinceBurst = 0;
}

size_t HeapInUse() {
#ifdef CEREVANE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The most the keyboard's type-ahead buffer (4096 keys) and the line
// being edited can hold on the heap at a wait beyond what they held at
// the first one.
constexpr size_t TypeAheadSlack = 16 * 1024;

// ---- the screen ----

// The common ending's notice starts a new row, but the rows below the
// line being typed may still hold the end of its echo.
const std::string AnyKeyNotice = "Hit any key to return to system";

bool StartsWithNotice(int row) { return Row(row).compare(0, AnyKeyNotice.size(), AnyKeyNotice) == 0; }

Waiting WaitingKind() {
    if (StartsWithNotice(Display.CursorRow) && Display.CursorCol == static_cast<int>(AnyKeyNotice.size()))
        return ForAnyKey;
    const int color = RowColor(0);
    return color == 3 || color == 5 || color == 6 ? InProcess : AtPrompt;
}

std::string CellRule() {
    if (Display.Mode != 12) return "the program waits on screen mode " + std::to_string(Display.Mode);
    if (Display.CursorRow < 0 || Display.CursorRow >= Display.Rows || Display.CursorCol < 0 ||
        Display.CursorCol > Display.Cols)
        return "the cursor is off the screen";
    if (!Row(Display.Rows - 1).empty()) return "text on the last row";
    for (int row = 0; row < Display.Rows; ++row)
        for (int col = 0; col < Display.Cols; ++col) {
            const TextCell cell = Display.Cell(row, col);
            if (cell.Char < 32 || cell.Char == 127) return "a control byte on the screen";
            if (cell.Char >= 128 && !Watch.Typed[cell.Char]) return "a byte on the screen that was never typed";
            if (cell.Char != ' ' && (cell.Color < 1 || cell.Color > 7)) return "text in a colour no text has";
        }
    return "";
}

// One step of a process: one to three rows from the top, all in the
// step's colour, nothing else on the screen, the cursor below them.
std::string ProcessRule() {
    const int color = RowColor(0);
    int rows = 0;
    while (rows < Display.Rows && !Row(rows).empty()) ++rows;
    if (rows > 3) return "a process screen of more than three rows";
    for (int row = 0; row < Display.Rows; ++row) {
        if (row >= rows && !Row(row).empty()) return "text below a process step";
        for (int col = 0; row < rows && col < Display.Cols; ++col) {
            const TextCell cell = Display.Cell(row, col);
            if (cell.Char != ' ' && cell.Color != color) return "a process step in two colours";
        }
    }
    if (Display.CursorRow != rows || Display.CursorCol != 0) return "the cursor is not below the process step";
    return "";
}

// Whenever the menu stands unscrolled at the top, it is the menu as it
// was drawn first.
std::string MenuRule() {
    if (Row(0) != "Thank you for using Cerevane - by Tavisham." || RowColor(0) != 1) return "";
    if (!Watch.HaveMenu) {
        for (int row = 0; row < 14; ++row)
            for (int col = 0; col < Display.Cols; ++col) Watch.Menu[row][col] = Display.Cell(row, col);
        Watch.HaveMenu = true;
        return "";
    }
    for (int row = 0; row < 14; ++row)
        for (int col = 0; col < Display.Cols; ++col) {
            const TextCell cell = Display.Cell(row, col);
            if (cell.Char != Watch.Menu[row][col].Char || cell.Color != Watch.Menu[row][col].Color)
                return "the menu drawn again differs from its first drawing";
        }
    return "";
}

std::string MemoryRule(Waiting kind, uintptr_t stack) {
    const size_t heap = HeapInUse();
    if (!Watch.HaveFirst[kind]) {
        Watch.HaveFirst[kind] = true;
        Watch.Stack[kind] = stack;
        Watch.Heap[kind] = heap;
        return "";
    }
    // The first menu is entered from the program's start, the others from
    // the loop at the top: later waits may be shallower, never deeper.
    if (stack < Watch.Stack[kind]) return "a wait deeper in the stack than the first of its kind";
    if (heap > Watch.Heap[kind] + TypeAheadSlack)
        return "the heap grew by " + std::to_string(heap - Watch.Heap[kind]) + " bytes since the first wait of its kind";
    return "";
}

std::string WaitRule(uintptr_t stack) {
    std::string broken = CellRule();
    if (!broken.empty()) return broken;
    const Waiting kind = WaitingKind();
    if (kind == ForAnyKey) return "";
    broken = kind == InProcess ? ProcessRule() : MenuRule();
    if (!broken.empty()) return broken;
    return MemoryRule(kind, stack);
}

// The program ended: by "Goodbye." in blue, or by the common ending after
// "*Break*" (written at the cursor, so maybe inside the line typed, or
// wrapped over two rows), the cursor at the start of the row after them.
std::string EndRule(int exitCode) {
    if (exitCode != 0) return "exit code " + std::to_string(exitCode);
    const int row = Display.CursorRow;
    if (Display.CursorCol != 0 || row < 2) return "the program ended with the cursor inside a row";
    if (Row(row - 1) == "Goodbye." && RowColor(row - 1) == 1) return "";
    std::string breakRows;
    for (int r = row - 3; r <= row - 2; ++r)
        for (int col = 0; r >= 0 && col < Display.Cols; ++col) breakRows += static_cast<char>(Display.Cell(r, col).Char);
    if (StartsWithNotice(row - 1) && breakRows.find("*Break*") != std::string::npos)
        return "";
    return "the program ended neither by Goodbye nor by *Break*";
}

void Observe(uintptr_t stack) {
    if (!Watch.Broken.empty()) return;
    Watch.Broken = WaitRule(stack);
    if (!Watch.Broken.empty()) Watch.Broken += "\n" + ScreenText();
}

}  // namespace

// ---- the host ----

bool HostOpen(std::string&) { return true; }
void HostClose() {}

void HostPoll() {
    ++Watch.PollsSinceBurst;
    while (!Watch.Script.empty() && Watch.Script.front().AfterPolls >= 0 &&
           Watch.PollsSinceBurst >= Watch.Script.front().AfterPolls)
        Deliver();
}

bool HostWait() {
    Observe(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    if (Watch.Script.empty()) throw WalkedAway{};
    Deliver();   // a timed burst still to come arrives now: time passes while waiting
    return true;
}

void HostPresentFrame() {}
void HostBeep() {}
void HostBell() {}

// ---- the target ----

std::string RunKeyInput(const uint8_t* data, size_t size) {
    const InWorkDirectory inWorkDirectory;
    static const bool pictureWritten = (WriteTinyPicture(), true);
    (void)pictureWritten;
    Watch = RunWatch{};
    Watch.Script = ScriptOf(data, size);
    try {
        const int exitCode = RunProgram();
        if (Watch.Broken.empty()) {
            Watch.Broken = EndRule(exitCode);
            if (!Watch.Broken.empty()) Watch.Broken += "\n" + ScreenText();
        }
    } catch (const WalkedAway&) {
    }
    return Watch.Broken;
}
