// The emulated text screen in the terminal: centred in a larger one; in a
// smaller one the part that holds the cursor, with a note on the
// terminal's bottom row of the size it should have when text is hidden.
// While F1 is trapped, a row of the terminal outside the screen says how
// to press it; without such a row, the bottom row says it once.
#include <ncurses.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/raster/raster.h"
#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/keyboard.h"

namespace {

ColorDepth Depth = ColorDepth::None;

// What the terminal shows, to skip frames that would change nothing.
struct Shown {
    bool Valid = false;
    uint32_t Generation = 0;
    int Mode = -1, Lines = 0, Cols = 0;
    bool Note = false, KeyLine = false, Hint = false;
};
Shown Last;

int CursorShape = -1;   // as last set with Ss (DECSCUSR): 2 block, 4 underline

// The note on the size: given once for each size that hides text, and up
// until the next key.
bool NoteUp = false;
int NoteLines = -1, NoteCols = -1;

// How to press F1 where the terminal may keep the key for itself (GNOME
// Terminal, Xfce Terminal, VS Code take it for their help).
constexpr const char* WayOut = "F1, or Esc then 1: back to the menu";

// Where the terminal has no row beside the screen for the way out: the
// hint on its bottom row, given once, when the program first waits for a
// key outside line input with F1 trapped (a process screen), and up
// until the next key.
enum class Hint { NotYet, Wanted, Up, Given };
Hint HintState = Hint::NotYet;

void SetCursorShape(int shape) {
    const char* ss = TerminalCapability("Ss");
    if (!ss || shape == CursorShape) return;
    putp(tiparm(ss, shape));
    CursorShape = shape;
}

// Where `size` cells of the screen go in `room` cells of the terminal:
// the first shown, and the terminal's cell it is drawn at. Centred when
// there is room; otherwise as many as fit, enough to hold the cursor.
struct Span {
    int First = 0, At = 0, Count = 0;
};

Span Place(int cursor, int size, int room) {
    if (size <= room) return {0, (room - size) / 2, size};
    return {std::clamp(cursor - room + 1, 0, size - room), 0, room};
}

bool Blank(const TextCell& cell) { return cell.Char == ' ' || cell.Char == 0 || cell.Char == 255; }

bool BlankRow(int row) {
    for (int c = 0; c < Display.Cols; ++c)
        if (!Blank(Display.Cell(row, c))) return false;
    return true;
}

// The part of the screen shown in `lines` x `cols` cells of the terminal.
struct Layout {
    Span Down, Across;
};

Layout LayOut(int lines, int cols) {
    const int rows = std::min(Display.Rows, MaxTextRows), width = std::min(Display.Cols, MaxTextCols);
    return {Place(Display.CursorRow, rows, lines), Place(std::min(Display.CursorCol, width - 1), width, cols)};
}

// Whether a cell that holds text lies outside what is shown. (The cursor
// is always shown.)
bool HidesText(const Layout& at) {
    for (int r = 0; r < Display.Rows; ++r)
        for (int c = 0; c < Display.Cols; ++c) {
            const bool shown = r >= at.Down.First && r < at.Down.First + at.Down.Count && c >= at.Across.First &&
                               c < at.Across.First + at.Across.Count;
            if (!shown && !Blank(Display.Cell(r, c))) return true;
        }
    return false;
}

void UpdateNote(int lines, int cols) {
    if (!HidesText(LayOut(lines, cols))) {
        NoteUp = false;
        return;
    }
    if (lines == NoteLines && cols == NoteCols) return;
    NoteUp = lines > 1;   // a one-row terminal has no row to spare
    NoteLines = lines;
    NoteCols = cols;
}

// The longest wording that fits in `cols` columns.
std::string NoteText(int lines, int cols) {
    const std::string wanted = std::to_string(Display.Cols) + "x" + std::to_string(Display.Rows);
    const std::string now = " (now " + std::to_string(cols) + "x" + std::to_string(lines) + ")";
    for (const std::string& note : {"Enlarge the terminal to " + wanted + now, "Enlarge to " + wanted + now,
                                    "Enlarge to " + wanted, wanted})
        if (static_cast<int>(note.size()) <= cols) return note;
    return wanted;
}

// A line of the host's own on a row of the terminal, in light grey: in
// reverse video over the screen, or quiet (dark grey where the terminal
// has it) on a row of its own.
void DrawHostLine(int row, int col, int cols, const std::string& text, bool reverse) {
    const bool dark = !reverse && (Depth == ColorDepth::Ansi16 || Depth == ColorDepth::Xterm256);
    wattr_set(stdscr, reverse ? A_REVERSE : A_NORMAL, static_cast<short>(PcColorPair(Depth, dark ? 8 : 7, 0)),
              nullptr);
    mvwaddnstr(stdscr, row, col, text.c_str(), std::max(0, cols - col));
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

void DrawCell(int row, int col, const TextCell& cell) {
    const int color = cell.Color & 15;
    cchar_t shown;
    SetCellGlyph(shown, cell.Char, static_cast<attr_t>(PcColorAttributes(Depth, color)), PcColorPair(Depth, color, 0));
    mvwadd_wch(stdscr, row, col, &shown);
}

void DrawText(int lines, int cols) {
    UpdateNote(lines, cols);
    const Layout at = LayOut(NoteUp ? lines - 1 : lines, cols);
    const Span& down = at.Down;
    const Span& across = at.Across;
    werase(stdscr);
    for (int r = 0; r < down.Count; ++r)
        for (int c = 0; c < across.Count; ++c)
            DrawCell(down.At + r, across.At + c, Display.Cell(down.First + r, across.First + c));
    // Below a screen that leaves rows free the last one is always free.
    const bool keyLine = F1Trapped() && !NoteUp && down.Count < lines;
    // Else the bottom row, where it shows no text of the screen.
    const int bottom = down.First + down.Count - 1;
    const bool hint = HintState == Hint::Wanted && !NoteUp && !keyLine && lines > 1 && BlankRow(bottom) &&
                      Display.CursorRow != bottom;
    if (keyLine || hint) DrawHostLine(lines - 1, across.At, cols, WayOut, hint);
    if (hint) HintState = Hint::Up;
    if (NoteUp) DrawHostLine(lines - 1, 0, cols, NoteText(lines, cols), true);
    const int row = std::clamp(Display.CursorRow - down.First, 0, std::max(0, down.Count - 1)) + down.At;
    const int col = std::clamp(Display.CursorCol - across.First, 0, std::max(0, across.Count - 1)) + across.At;
    wmove(stdscr, row, col);
    // As the PC showed it: always on the text screen, on the 640x480 one
    // only while a line is read.
    const bool shown = TextCursorShown(Display);
    curs_set(shown ? 1 : 0);
    // The block of insert mode by its shape (DECSCUSR), else as the
    // terminal's "very visible" cursor; that one alone does not show a
    // hidden cursor in every terminal (tmux).
    if (shown && Display.InsertCursor && !TerminalCapability("Ss")) curs_set(2);
    wnoutrefresh(stdscr);
    doupdate();
    if (shown) SetCursorShape(Display.InsertCursor ? 2 : 4);
}

// The last row worth printing: the last written one or the cursor's.
int LastRowToPrint(int rows, int width) {
    int last = Display.CursorCol > 0 ? Display.CursorRow : Display.CursorRow - 1;
    for (int r = rows - 1; r > last; --r)
        for (int c = 0; c < width; ++c)
            if (!Blank(Display.Cell(r, c))) {
                last = r;
                break;
            }
    return std::min(last, rows - 1);
}

}  // namespace

void ScreenOpen(ColorDepth depth) {
    Depth = depth;
    Last = Shown{};
    CursorShape = -1;
    NoteUp = false;
    NoteLines = NoteCols = -1;
    HintState = Hint::NotYet;
    // Cells ncurses clears are black too, not the terminal's background.
    const int black = PcColorPair(Depth, 0, 0);
    cchar_t blank;
    wchar_t space[2] = {L' ', 0};
    setcchar(&blank, space, A_NORMAL, 0, &black);
    wbkgrndset(stdscr, &blank);
}

void Present(bool whole) {
    int lines = 0, cols = 0;
    getmaxyx(stdscr, lines, cols);
    const bool keyLine = F1Trapped(), hint = HintState == Hint::Wanted || HintState == Hint::Up;
    if (!whole && Last.Valid && Display.Generation == Last.Generation && Display.Mode == Last.Mode &&
        lines == Last.Lines && cols == Last.Cols && NoteUp == Last.Note && keyLine == Last.KeyLine &&
        hint == Last.Hint)
        return;
    if (Display.Mode == Mode320x200x256) {
        DrawPicture(whole || Last.Mode != Mode320x200x256 || lines != Last.Lines || cols != Last.Cols);
    } else {
        if (Last.Mode == Mode320x200x256) LeavePicture();
        if (whole) clearok(curscr, TRUE);
        DrawText(lines, cols);
    }
    Last = Shown{true, Display.Generation, Display.Mode, lines, cols, NoteUp, keyLine, hint};
}

void ProgramWaits() {
    if (HintState == Hint::NotYet && F1Trapped() && !Display.ReadingLine && Display.Mode != Mode320x200x256)
        HintState = Hint::Wanted;
}

void KeyPressed() {
    NoteUp = false;
    // Said once: gone with the next key. Not shown yet (no room): later.
    if (HintState == Hint::Up) HintState = Hint::Given;
    if (HintState == Hint::Wanted) HintState = Hint::NotYet;
}

void RestoreCursorShape() {
    const char* ss = TerminalCapability("Ss");
    // DECSCUSR 0: the shape the terminal's user chose. (The terminfo Se of
    // xterm sets a steady block instead.)
    if (CursorShape >= 0 && ss) putp(tiparm(ss, 0));
    CursorShape = -1;
}

void PrintFinalScreen() {
    if (Display.Mode == Mode320x200x256) return;
    const int rows = std::min(Display.Rows, MaxTextRows), width = std::min(Display.Cols, MaxTextCols);
    const int last = LastRowToPrint(rows, width);
    // Each row ends in the terminal's own colours, and the rest of it is
    // erased with them: what the shell had there goes.
    const std::string rowEnd = TerminalBytes(TerminalCapability("sgr0")) + TerminalBytes(TerminalCapability("el")) + "\r\n";
    std::string out;
    for (int r = 0; r <= last; ++r) {
        int end = width;
        while (end > 0 && Blank(Display.Cell(r, end - 1))) --end;
        int color = -1;
        for (int c = 0; c < end; ++c) {
            const TextCell& cell = Display.Cell(r, c);
            if ((cell.Color & 15) != color) {
                color = cell.Color & 15;
                out += PcColorCode(Depth, color);
            }
            AppendGlyph(out, cell.Char);
        }
        out += rowEnd;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
