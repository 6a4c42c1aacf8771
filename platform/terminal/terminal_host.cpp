// The host of the `cerevane` executable: the emulated display drawn in a
// real terminal with ncurses (text) and libchafa (the 320x200 picture),
// keys read from it, the terminal's bell.
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <ncurses.h>

#include "services/host.h"
#include "platform/terminal/terminal.h"
#include "services/display.h"

ColorDepth Depth = ColorDepth::None;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameTime = std::chrono::microseconds(16667);   // one display frame at 60 Hz
constexpr auto BeepTime = std::chrono::milliseconds(250);
constexpr int EscapeDelayMs = 25;

SCREEN* Screen = nullptr;

// What the terminal shows, to skip frames that would change nothing.
bool Shown = false;
uint32_t ShownGeneration = 0;
int ShownMode = -1, ShownLines = 0, ShownCols = 0;

Clock::time_point LastFrame{};
uint32_t LastFrameGeneration = 0;

int CursorShape = -1;   // as last set with Ss (DECSCUSR): 2 block, 4 underline
int TextPairs[16] = {};

// PC colours 0..15 in the xterm 256-colour palette, chosen so that brown
// stays brown whatever colour theme the terminal has for its first 16.
constexpr int Xterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The PC's order (blue, green, cyan, red, ...) in the ANSI order
// (red, green, yellow, blue, ...); brown is the ANSI yellow.
constexpr int Ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

const char* Capability(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

void SetCursorShape(int shape) {
    const char* ss = Capability("Ss");
    if (!ss || shape == CursorShape) return;
    putp(tiparm(ss, shape));
    CursorShape = shape;
}

// The first row (or column) of the emulated screen to show when the
// terminal has only `room` of its `size` rows: enough to hold the cursor.
int FirstShown(int cursor, int size, int room) {
    if (size <= room) return 0;
    return std::clamp(cursor - room + 1, 0, size - room);
}

attr_t TextAttributes(int pcColor) {
    return Depth == ColorDepth::Ansi8 && pcColor >= 8 ? A_BOLD : A_NORMAL;
}

void DrawText() {
    int lines = 0, cols = 0;
    getmaxyx(stdscr, lines, cols);
    const int rows = std::min(Display.Rows, MaxTextRows), width = std::min(Display.Cols, MaxTextCols);
    const int top = FirstShown(Display.CursorRow, rows, lines);
    const int left = FirstShown(Display.CursorCol, width, cols);
    werase(stdscr);
    for (int r = 0; r < std::min(rows, lines); ++r) {
        for (int c = 0; c < std::min(width, cols); ++c) {
            const TextCell& cell = Display.Cell(top + r, left + c);
            const int color = cell.Color & 15;
            wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.Char)), 0};
            cchar_t shown;
            setcchar(&shown, glyph, TextAttributes(color), 0, &TextPairs[color]);
            mvwadd_wch(stdscr, r, c, &shown);
        }
    }
    const int row = std::clamp(Display.CursorRow - top, 0, std::max(0, lines - 1));
    const int col = std::clamp(Display.CursorCol - left, 0, std::max(0, cols - 1));
    wmove(stdscr, row, col);
    curs_set(Display.InsertCursor ? 2 : 1);
    wnoutrefresh(stdscr);
    doupdate();
    SetCursorShape(Display.InsertCursor ? 2 : 4);
}

// Brings the terminal up to date with the display. `whole` repaints every
// cell (after a resize), otherwise ncurses sends only what changed.
void Present(bool whole) {
    int lines = 0, cols = 0;
    getmaxyx(stdscr, lines, cols);
    if (!whole && Shown && Display.Generation == ShownGeneration && Display.Mode == ShownMode &&
        lines == ShownLines && cols == ShownCols)
        return;
    if (Display.Mode == 13) {
        DrawPicture(whole || ShownMode != 13 || lines != ShownLines || cols != ShownCols);
    } else {
        if (ShownMode == 13) LeavePicture();
        if (whole) clearok(curscr, TRUE);
        DrawText();
    }
    Shown = true;
    ShownGeneration = Display.Generation;
    ShownMode = Display.Mode;
    ShownLines = lines;
    ShownCols = cols;
}

void TakeResize() {
    if (!ResizeSeen) return;
    ResizeSeen = false;
    Present(true);
}

// The terminal hung up: no key can come any more.
bool TerminalGone() {
    struct pollfd fd {STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ChooseColors() {
    Depth = ColorDepth::None;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 256)
        Depth = ColorDepth::Xterm256;
    else if (COLORS >= 16)
        Depth = ColorDepth::Ansi16;
    else if (COLORS >= 8)
        Depth = ColorDepth::Ansi8;
    if (Depth == ColorDepth::None) return;
    for (int i = 0; i < 16; ++i) TextPairs[i] = ColorPair(PcColorIndex(i), PcColorIndex(0));
    // Cells ncurses clears are black too, not the terminal's background.
    cchar_t blank;
    wchar_t space[2] = {L' ', 0};
    setcchar(&blank, space, A_NORMAL, 0, &TextPairs[0]);
    wbkgrndset(stdscr, &blank);
}

// The escape code that shows PC colour 0..15 on black, as ncurses does.
std::string ColorCode(int pcColor) {
    switch (Depth) {
    case ColorDepth::Xterm256:
        return "\x1b[0;38;5;" + std::to_string(Xterm256[pcColor]) + ";48;5;16m";
    case ColorDepth::Ansi16:
        return "\x1b[0;" + std::to_string((pcColor >= 8 ? 90 : 30) + Ansi[pcColor & 7]) + ";40m";
    case ColorDepth::Ansi8:
        return std::string("\x1b[0;") + (pcColor >= 8 ? "1;" : "") +
               std::to_string(30 + Ansi[pcColor & 7]) + ";40m";
    case ColorDepth::None: break;
    }
    return "";
}

// The final screen, printed after ncurses has left its screen, so that it
// stays in the terminal's own scrollback: each row up to its last
// character, in its colours, down to the last written row or the cursor.
void PrintFinalScreen() {
    if (Display.Mode == 13) return;
    const int rows = std::min(Display.Rows, MaxTextRows), width = std::min(Display.Cols, MaxTextCols);
    auto blank = [](const TextCell& cell) { return cell.Char == ' ' || cell.Char == 0 || cell.Char == 255; };
    int last = Display.CursorCol > 0 ? Display.CursorRow : Display.CursorRow - 1;
    for (int r = rows - 1; r > last; --r) {
        bool empty = true;
        for (int c = 0; c < width && empty; ++c) empty = blank(Display.Cell(r, c));
        if (!empty) last = r;
    }
    last = std::min(last, rows - 1);
    std::string out;
    for (int r = 0; r <= last; ++r) {
        int end = width;
        while (end > 0 && blank(Display.Cell(r, end - 1))) --end;
        int color = -1;
        for (int c = 0; c < end; ++c) {
            const TextCell& cell = Display.Cell(r, c);
            if ((cell.Color & 15) != color) {
                color = cell.Color & 15;
                out += ColorCode(color);
            }
            AppendUtf8(out, Cp437Glyph(cell.Char));
        }
        out += "\x1b[0m\r\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int PcColorIndex(int pcColor) {
    pcColor &= 15;
    switch (Depth) {
    case ColorDepth::Xterm256: return Xterm256[pcColor];
    case ColorDepth::Ansi16: return Ansi[pcColor];
    case ColorDepth::Ansi8: return Ansi[pcColor & 7];
    case ColorDepth::None: break;
    }
    return -1;
}

int ColorPair(int foreground, int background) {
    const int pair = alloc_pair(foreground, background);
    return pair < 0 ? 0 : pair;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool HostOpen(std::string& why) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        why = "standard input and output must be a terminal";
        return false;
    }
    std::setlocale(LC_ALL, "");
    // The glyphs are Unicode; a terminal today takes UTF-8 even when the
    // locale does not say so.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    set_escdelay(EscapeDelayMs);
    const char* term = std::getenv("TERM");
    const std::string termName = term ? term : "";
    Screen = newterm(nullptr, stdout, stdin);
    if (!Screen) {
        why = "cannot use the terminal type '" + termName + "'";
        return false;
    }
    if (!Capability("cup")) {
        endwin();
        delscreen(Screen);
        Screen = nullptr;
        why = "the terminal type '" + termName + "' cannot place the cursor";
        return false;
    }
    set_escdelay(EscapeDelayMs);
    raw();      // Ctrl-C and Ctrl-Z are keys, not signals
    noecho();
    nonl();     // Enter reads as 13
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    ChooseColors();
    DefineKeyAliases();
    PictureOpen();
    Shown = false;
    ShownMode = -1;
    CursorShape = -1;
    LastFrame = Clock::now();
    return true;
}

void HostClose() {
    if (!Screen) return;
    PictureClose();
    const char* se = Capability("Se");
    if (CursorShape >= 0 && se) putp(se);
    curs_set(1);
    endwin();
    // Without an alternate screen the program's screen is still there:
    // print the final screen on a clean one.
    const char* clear = Capability("clear");
    if (!Capability("smcup") && clear) putp(clear);
    std::fflush(stdout);
    PrintFinalScreen();
    delscreen(Screen);
    Screen = nullptr;
}

void HostPoll() {
    while (ReadInput(0)) {
    }
    TakeResize();
}

bool HostWait() {
    Present(false);
    const unsigned long before = KeysDelivered;
    while (KeysDelivered == before) {
        if (ReadInput(-1)) {
            TakeResize();
            continue;
        }
        if (TerminalGone()) return false;   // nobody is left to press a key
    }
    HostPoll();
    return true;
}

void HostPresentFrame() {
    Present(false);
    // Pace only frames that drew something, to one display frame each.
    if (Display.Generation == LastFrameGeneration) return;
    LastFrameGeneration = Display.Generation;
    const Clock::time_point due = LastFrame + FrameTime, now = Clock::now();
    if (now < due) std::this_thread::sleep_until(due);
    LastFrame = std::max(now, due);
}

void HostBell() {
    beep();
    std::fflush(stdout);
}

void HostBeep() {
    Present(false);
    HostBell();
    std::this_thread::sleep_for(BeepTime);
}
