// The emulated text screen in the terminal: centred in a larger one; in a
// smaller one the part that holds the cursor, with a note on the
// terminal's bottom row of the size it should have.
#include <ncurses.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/raster/cp437.h"
#include "platform/raster/raster.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/utf8.h"
#include "services/display.h"

namespace {

ColorDepth Depth = ColorDepth::None;

// What the terminal shows, to skip frames that would change nothing.
struct Shown {
    bool Valid = false;
    uint32_t Generation = 0;
    int Mode = -1, Lines = 0, Cols = 0;
    bool Note = false;
};
Shown Last;

int CursorShape = -1;   // as last set with Ss (DECSCUSR): 2 block, 4 underline

// The note on the size: given once for each size too small, and up until
// the next key.
bool NoteUp = false;
int NoteLines = -1, NoteCols = -1;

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

bool TooSmall(int lines, int cols) { return lines < Display.Rows || cols < Display.Cols; }

void UpdateNote(int lines, int cols) {
    if (!TooSmall(lines, cols)) {
        NoteUp = false;
        return;
    }
    if (lines == NoteLines && cols == NoteCols) return;
    NoteUp = lines > 1;   // a one-row terminal has no row to spare
    NoteLines = lines;
    NoteCols = cols;
}

void DrawNote(int lines, int cols) {
    const std::string note = "Enlarge the terminal to " + std::to_string(Display.Cols) + "x" +
                             std::to_string(Display.Rows) + " (now " + std::to_string(cols) + "x" +
                             std::to_string(lines) + ")";
    wattr_set(stdscr, A_REVERSE, static_cast<short>(PcColorPair(Depth, 7, 0)), nullptr);
    mvwaddnstr(stdscr, lines - 1, 0, note.c_str(), cols);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

void DrawCell(int row, int col, const TextCell& cell) {
    const int color = cell.Color & 15;
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.Char)), 0};
    const int pair = PcColorPair(Depth, color, 0);
    cchar_t shown;
    setcchar(&shown, glyph, static_cast<attr_t>(PcColorAttributes(Depth, color)), 0, &pair);
    mvwadd_wch(stdscr, row, col, &shown);
}

void DrawText(int lines, int cols) {
    UpdateNote(lines, cols);
    const int rows = std::min(Display.Rows, MaxTextRows), width = std::min(Display.Cols, MaxTextCols);
    const Span down = Place(Display.CursorRow, rows, NoteUp ? lines - 1 : lines);
    const Span across = Place(std::min(Display.CursorCol, width - 1), width, cols);
    werase(stdscr);
    for (int r = 0; r < down.Count; ++r)
        for (int c = 0; c < across.Count; ++c)
            DrawCell(down.At + r, across.At + c, Display.Cell(down.First + r, across.First + c));
    if (NoteUp) DrawNote(lines, cols);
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

bool Blank(const TextCell& cell) { return cell.Char == ' ' || cell.Char == 0 || cell.Char == 255; }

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
    if (!whole && Last.Valid && Display.Generation == Last.Generation && Display.Mode == Last.Mode &&
        lines == Last.Lines && cols == Last.Cols && NoteUp == Last.Note)
        return;
    if (Display.Mode == 13) {
        DrawPicture(whole || Last.Mode != 13 || lines != Last.Lines || cols != Last.Cols);
    } else {
        if (Last.Mode == 13) LeavePicture();
        if (whole) clearok(curscr, TRUE);
        DrawText(lines, cols);
    }
    Last = Shown{true, Display.Generation, Display.Mode, lines, cols, NoteUp};
}

void KeyPressed() { NoteUp = false; }

void RestoreCursorShape() {
    const char* ss = TerminalCapability("Ss");
    // DECSCUSR 0: the shape the terminal's user chose. (The terminfo Se of
    // xterm sets a steady block instead.)
    if (CursorShape >= 0 && ss) putp(tiparm(ss, 0));
    CursorShape = -1;
}

void PrintFinalScreen() {
    if (Display.Mode == 13) return;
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
            AppendUtf8(out, Cp437Glyph(cell.Char));
        }
        out += rowEnd;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
