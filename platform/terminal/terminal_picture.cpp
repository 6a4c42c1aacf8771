// The 320x200 frame buffer in the terminal: through libchafa, kitty or
// sixel graphics where the terminal speaks them, else Unicode block
// symbols in true colour written directly or in the xterm 256 colours
// written through ncurses; with 16 colours or fewer, grey shades.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <chafa.h>
#include <ncurses.h>

#include "platform/raster/raster.h"
#include "platform/terminal/grey_shades.h"
#include "platform/terminal/symbol_picture.h"
#include "platform/terminal/terminal.h"
#include "services/utf8.h"
#include "services/display.h"
#include "services/host.h"

extern char** environ;

namespace {

enum class Output { Cells, Shades, TrueColor, Sixel, Kitty };

Output How = Output::Cells;
ColorDepth Depth = ColorDepth::None;
ChafaTermInfo* Info = nullptr;
ChafaSymbolMap* Symbols = nullptr;
// Sixel and kitty: the whole picture each frame.
ChafaCanvas* Canvas = nullptr;
int CanvasCols = 0, CanvasRows = 0, CanvasCellWidth = 0, CanvasCellHeight = 0;
// Symbols: the cells, brought up to date by the rows a frame changed.
SymbolPicture Cells;

// Sixel, kitty and true colour go to the terminal past ncurses, which then
// no longer knows what the screen shows.
bool WrittenPastCurses = false;
std::vector<std::string> RowsShown;   // true colour: each canvas row as last written

RgbaImage Frame;   // the 320x200 screen in RGBA, as every host that draws pixels sees it

// The VGA showed its 320x200 pixels on a 4:3 screen.
constexpr int ShownWidth = 320, ShownHeight = 240;

// The graphics canvas for a picture of cols x rows cells, made anew only
// when the size changes.
void PrepareCanvas(int cols, int rows, int cellWidth, int cellHeight) {
    if (Canvas && cols == CanvasCols && rows == CanvasRows && cellWidth == CanvasCellWidth &&
        cellHeight == CanvasCellHeight)
        return;
    if (Canvas) chafa_canvas_unref(Canvas);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_canvas_config_set_pixel_mode(config, How == Output::Sixel ? CHAFA_PIXEL_MODE_SIXELS : CHAFA_PIXEL_MODE_KITTY);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    Canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    if (Canvas == nullptr) throw std::runtime_error("chafa made no canvas for the picture");
    CanvasCols = cols;
    CanvasRows = rows;
    CanvasCellWidth = cellWidth;
    CanvasCellHeight = cellHeight;
}

// What is written past ncurses beside terminfo's own capabilities, for
// what terminfo has no name for: xterm's direct colours (SGR 38;2 and
// 48;2, ISO 8613-6) and kitty's graphics. Only a terminal that says it
// has them is sent them (TrueColorTerminal, chafa's terminal database).
namespace Sequence {
constexpr char DirectColors[] = "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm";   // foreground, background
constexpr char AttributesOff[] = "\x1b[0m";                           // SGR 0
constexpr char KittyDeleteImages[] = "\x1b_Ga=d\x1b\\";              // every image placed
}  // namespace Sequence

// Cursor placement as the terminal's terminfo entry has it (every
// terminal the host takes can place the cursor).
std::string CursorTo(int row, int col) { return TerminalBytes(tiparm(TerminalCapability("cup"), row, col)); }

// Output past ncurses moves the cursor behind its back: it goes back to
// where ncurses believes it is, from where ncurses' next update moves it.
// (Otherwise that update, clearing a terminal without back-colour erase
// cell by cell, starts wherever the picture left the cursor.)
void WriteOut(std::string text) {
    text += CursorTo(getcury(curscr), getcurx(curscr));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// True colour only where the terminal says it has it: COLORTERM, or a
// terminfo entry with the RGB or Tc flag or direct colours. A multiplexer
// passes on the variables of the terminal it was started in, so these
// say more than the name of the terminal that runs the program.
bool TrueColorTerminal() {
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) return true;
    return tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || COLORS >= 0x1000000;
}

// Cells in the terminal's own colours, through ncurses, which then does
// the diffing against what is shown.
void PutCell(int row, int col, char32_t c, attr_t attributes, int pair) {
    wchar_t glyph[2] = {static_cast<wchar_t>(c), 0};
    cchar_t cell;
    setcchar(&cell, glyph, attributes, 0, &pair);
    mvwadd_wch(stdscr, row, col, &cell);
}

const SymbolCell& CellAt(int x, int y) {
    return Cells.Cells[static_cast<size_t>(y) * static_cast<size_t>(Cells.Cols) + static_cast<size_t>(x)];
}

void DrawCells(int top, int left) {
    werase(stdscr);
    for (int y = 0; y < Cells.Rows; ++y) {
        for (int x = 0; x < Cells.Cols; ++x) {
            const SymbolCell& cell = CellAt(x, y);
            PutCell(top + y, left + x, cell.Glyph, A_NORMAL, TerminalColorPair(cell.Foreground, cell.Background));
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
}

ShadeColors ShadesFor(ColorDepth depth) {
    switch (depth) {
        case ColorDepth::Ansi16:
        case ColorDepth::Xterm256: return ShadeColors::Sixteen;
        case ColorDepth::Ansi8: return ShadeColors::Eight;
        case ColorDepth::None: break;
    }
    return ShadeColors::None;
}

void DrawShades(int top, int left, int cols, int rows) {
    const std::vector<ShadedCell> cells =
        ShadeFrame(Display, cols, rows, ShadesFor(Depth), Utf8Charset() ? ShadeGlyphs::Unicode : ShadeGlyphs::Ascii);
    werase(stdscr);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const ShadedCell& cell = cells[static_cast<size_t>(y * cols + x)];
            PutCell(top + y, left + x, cell.Glyph, static_cast<attr_t>(PcColorAttributes(Depth, cell.Foreground)),
                    PcColorPair(Depth, cell.Foreground, cell.Background));
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void AppendColor(std::string& out, int fg, int bg) {
    char sgr[48];
    const int length = std::snprintf(sgr, sizeof sgr, Sequence::DirectColors, (fg >> 16) & 0xFF, (fg >> 8) & 0xFF,
                                     fg & 0xFF, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    out.append(sgr, static_cast<size_t>(length));
}

// True-colour symbols, one escape-coded string per row; only rows that
// changed since the last frame are written again.
void DrawTrueColor(int top, int left, RowSpan changed) {
    RowsShown.resize(static_cast<size_t>(Cells.Rows));
    std::string out;
    for (int y = changed.First; y <= changed.Last; ++y) {
        std::string row;
        int lastFg = -2, lastBg = -2;
        for (int x = 0; x < Cells.Cols; ++x) {
            const SymbolCell& cell = CellAt(x, y);
            if (cell.Foreground != lastFg || cell.Background != lastBg) AppendColor(row, cell.Foreground, cell.Background);
            lastFg = cell.Foreground;
            lastBg = cell.Background;
            AppendUtf8(row, cell.Glyph);
        }
        if (row == RowsShown[static_cast<size_t>(y)]) continue;
        out += CursorTo(top + y, left) + row + Sequence::AttributesOff;
        RowsShown[static_cast<size_t>(y)] = std::move(row);
    }
    if (!out.empty()) WriteOut(out);
}

void DrawGraphics(int top, int left) {
    std::string out;
    if (How == Output::Kitty) out += Sequence::KittyDeleteImages;   // the frame before goes
    out += CursorTo(top, left);
    GString* image = chafa_canvas_print(Canvas, Info);
    out.append(image->str, image->len);
    g_string_free(image, TRUE);
    WriteOut(out);
}

// Where the picture goes: cells of the terminal, centred, and the size in
// pixels of the cells it is drawn for.
struct Placement {
    int Top = 0, Left = 0, Cols = 0, Rows = 0;
    int CellWidth = 10, CellHeight = 20;
};

// The picture at the VGA's 4:3 in a terminal of lines x cols; false when
// it has no room at all.
bool Fit(int lines, int cols, Placement& at) {
    if (lines < 1 || cols < 1) return false;
    // Cell size in pixels, where the terminal tells it.
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
        ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
        at.CellWidth = ws.ws_xpixel / ws.ws_col;
        at.CellHeight = ws.ws_ypixel / ws.ws_row;
    }
    const bool graphics = How == Output::Sixel || How == Output::Kitty;
    // An image that reached the last row would scroll the terminal.
    at.Cols = cols;
    at.Rows = graphics && lines > 1 ? lines - 1 : lines;
    chafa_calc_canvas_geometry(ShownWidth, ShownHeight, &at.Cols, &at.Rows,
                               static_cast<float>(at.CellWidth) / static_cast<float>(at.CellHeight), TRUE, FALSE);
    if (at.Cols < 1 || at.Rows < 1) return false;
    if (How == Output::Kitty) {
        // The terminal scales the image to the cells it is placed on:
        // send it at about the VGA's own size, not the screen's.
        at.CellWidth = (ShownWidth + at.Cols - 1) / at.Cols;
        at.CellHeight = (ShownHeight + at.Rows - 1) / at.Rows;
    }
    at.Top = (lines - at.Rows) / 2;
    at.Left = (cols - at.Cols) / 2;
    return true;
}

// GLib ends the process on an error (a failed allocation, most often)
// once its writer returns: the terminal is given back first, so that the
// reason is read on the shell's screen, in one line.
GLogWriterOutput WriteGLibLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (!(level & G_LOG_LEVEL_ERROR)) return g_log_writer_default(level, fields, count, data);
    GiveTerminalBackNow();
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            const char* message = static_cast<const char*>(fields[i].value);
            const int length = fields[i].length < 0 ? static_cast<int>(std::strlen(message)) : static_cast<int>(fields[i].length);
            std::fprintf(stderr, "%s: %.*s\n", HostProgramName, length, message);
        }
    return G_LOG_WRITER_HANDLED;
}

// A program sets GLib's writer once (a second time is an error of its own).
void WatchGLibErrors() {
    static bool set = false;
    if (set) return;
    set = true;
    g_log_set_writer_func(WriteGLibLog, nullptr, nullptr);
}

}  // namespace

void PictureOpen(ColorDepth depth) {
    Depth = depth;
    WatchGLibErrors();
    CheckRoomForChafa(0);   // its terminal database and symbol tables
    // chafa's pool waits for ever for threads that cannot be made (an
    // address-space or process limit): it draws on this thread instead.
    chafa_set_n_threads(1);
    Info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    if (chafa_term_info_have_seq(Info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        How = Output::Kitty;
    else if (chafa_term_info_have_seq(Info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        How = Output::Sixel;
    else if (TrueColorTerminal())
        How = Output::TrueColor;
    else if (depth == ColorDepth::Xterm256)
        How = Output::Cells;
    else
        How = Output::Shades;   // chafa's 16 colours would show greys as olive, teal and the like
    // Symbols that every terminal font has; outside UTF-8, the space
    // alone, each cell a colour.
    Symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(Symbols, Utf8Charset() ? static_cast<ChafaSymbolTags>(
                                                              CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                              CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD)
                                                        : CHAFA_SYMBOL_TAG_SPACE);
}

void PictureClose() {
    LeavePicture();
    FreeSymbolPicture(Cells);
    Cells = SymbolPicture{};
    if (Canvas) chafa_canvas_unref(Canvas);
    if (Symbols) chafa_symbol_map_unref(Symbols);
    if (Info) chafa_term_info_unref(Info);
    Canvas = nullptr;
    Symbols = nullptr;
    Info = nullptr;
}

namespace {

// The symbol cells of a picture placed `at`, brought up to date with the
// display: the rows of cells that changed.
RowSpan UpdateCells(const Placement& at, bool whole) {
    RasteriseDisplay(Display, false, Frame);
    const bool reset = at.Cols != Cells.Cols || at.Rows != Cells.Rows;
    if (reset) ResetSymbolPicture(Cells, at.Cols, at.Rows, How == Output::TrueColor, Symbols);
    return UpdateSymbolPicture(Cells, Frame.Pixels.data(), Frame.Width, Frame.Height, whole || reset);
}

// Before output past ncurses: a black screen that ncurses knows, over
// which the picture is written.
void StartPastCurses(bool whole) {
    if (!whole && WrittenPastCurses) return;
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    RowsShown.clear();
    WrittenPastCurses = true;
}

void PictureInShades(const Placement& at, bool whole) {
    if (whole) clearok(curscr, TRUE);
    DrawShades(at.Top, at.Left, at.Cols, at.Rows);
}

void PictureInCells(const Placement& at, bool whole) {
    UpdateCells(at, whole);
    if (whole) clearok(curscr, TRUE);
    DrawCells(at.Top, at.Left);
}

void PictureInTrueColor(const Placement& at, bool whole) {
    const RowSpan changed = UpdateCells(at, whole);
    StartPastCurses(whole);
    DrawTrueColor(at.Top, at.Left, RowsShown.empty() ? RowSpan{0, Cells.Rows - 1} : changed);
}

// Sixel or kitty: the whole picture through chafa's canvas.
void PictureInGraphics(const Placement& at, bool whole) {
    RasteriseDisplay(Display, false, Frame);
    PrepareCanvas(at.Cols, at.Rows, at.CellWidth, at.CellHeight);
    // Its copy of the pixels (4 bytes each), the sixel or kitty image and
    // the text printed for it.
    CheckRoomForChafa(static_cast<size_t>(at.Cols) * static_cast<size_t>(at.CellWidth) *
                      static_cast<size_t>(at.Rows) * static_cast<size_t>(at.CellHeight) * 8);
    chafa_canvas_draw_all_pixels(Canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, Frame.Pixels.data(), Frame.Width,
                                 Frame.Height, Frame.Width * 4);
    StartPastCurses(whole);
    DrawGraphics(at.Top, at.Left);
}

}  // namespace

void DrawPicture(bool whole) {
    int lines = 0, cols = 0;
    getmaxyx(stdscr, lines, cols);
    Placement at;
    if (!Fit(lines, cols, at)) return;
    curs_set(0);
    switch (How) {
        case Output::Shades: PictureInShades(at, whole); break;
        case Output::Cells: PictureInCells(at, whole); break;
        case Output::TrueColor: PictureInTrueColor(at, whole); break;
        case Output::Sixel:
        case Output::Kitty: PictureInGraphics(at, whole); break;
    }
}

void LeavePicture() {
    if (!WrittenPastCurses) return;
    if (How == Output::Kitty) WriteOut(Sequence::KittyDeleteImages);
    clearok(curscr, TRUE);
    RowsShown.clear();
    WrittenPastCurses = false;
}
