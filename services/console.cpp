// Screens, text output, line input, the bell and graphics.
#include <algorithm>
#include <cstring>

#include "services/host.h"
#include "services/display.h"
#include "services/internal.h"
#include "services/services.h"

namespace {

constexpr size_t InputLimit = 255;

bool DrawnSinceFrame = false;

void Changed() { ++WritableDisplay.Generation; }

void ClearCells() {
    std::fill(WritableDisplay.Cells.begin(), WritableDisplay.Cells.end(), TextCell{' ', 7});
    WritableDisplay.CursorRow = 0;
    WritableDisplay.CursorCol = 0;
    Changed();
}

// Text uses every row but the last.
int LastTextRow() { return WritableDisplay.Rows - 2; }

void ScrollTextRows() {
    const int cols = WritableDisplay.Cols;
    auto first = WritableDisplay.Cells.begin();
    std::copy(first + cols, first + (LastTextRow() + 1) * cols, first);
    std::fill(first + LastTextRow() * cols, first + (LastTextRow() + 1) * cols, TextCell{' ', 7});
    Changed();
}

void PutChar(uint8_t c) {
    if (WritableDisplay.CursorCol >= WritableDisplay.Cols) NewRow();
    WritableDisplay.Cell(WritableDisplay.CursorRow, WritableDisplay.CursorCol) = TextCell{c, WritableDisplay.Color};
    ++WritableDisplay.CursorCol;
    Changed();
}

[[noreturn]] void Illegal() { FatalError(FatalErrorKind::IllegalFunctionCall); }

}  // namespace

void NewRow() {
    WritableDisplay.CursorCol = 0;
    if (WritableDisplay.CursorRow < LastTextRow())
        ++WritableDisplay.CursorRow;
    else
        ScrollTextRows();
    Changed();
}

void PutText(const std::string& text) {
    for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void ResetDisplay() {
    WritableDisplay = EmulatedDisplay{};
    WritableDisplay.Palette = StandardPalette();
    ClearCells();
    DrawnSinceFrame = false;
}

void SetScreenMode(int16_t mode) {
    ServiceKeyboard();
    if (mode != Mode80x25Text && mode != Mode640x480x16 && mode != Mode320x200x256) Illegal();
    if (mode == WritableDisplay.Mode) return;
    WritableDisplay.Mode = mode;
    WritableDisplay.Cols = mode == Mode320x200x256 ? 40 : 80;
    WritableDisplay.Rows = mode == Mode640x480x16 ? 30 : 25;
    WritableDisplay.Pixels.fill(0);
    WritableDisplay.Palette = StandardPalette();
    WritableDisplay.InsertCursor = false;
    ClearCells();
}

void SetTextSize(int16_t cols, int16_t rows) {
    ServiceKeyboard();
    // The text screen shows 80 x 25 only; asking for the size shown
    // changes nothing.
    if (cols != WritableDisplay.Cols || rows != WritableDisplay.Rows) Illegal();
}

void ClearScreen() {
    ServiceKeyboard();
    WritableDisplay.Pixels.fill(0);
    ClearCells();
}

void SetColor(int16_t color) {
    ServiceKeyboard();
    if (color < 0 || color > 15) Illegal();
    WritableDisplay.Color = static_cast<uint8_t>(color);
}

void PrintLine(const std::string& text) {
    ServiceKeyboard();
    // Text that does not fit in the rest of the row starts on the next.
    if (WritableDisplay.CursorCol > 0 && WritableDisplay.CursorCol + static_cast<int>(text.size()) > WritableDisplay.Cols)
        NewRow();
    PutText(text);
    NewRow();
}

void Beep() {
    ServiceKeyboard();
    HostBeep();
}

void SetPaletteEntry(int16_t index, int16_t red, int16_t green, int16_t blue) {
    ServiceKeyboard();
    auto level = [](int16_t v) { return v >= 0 && v <= 63; };
    if (index < 0 || index > 255 || !level(red) || !level(green) || !level(blue)) Illegal();
    WritableDisplay.Palette[static_cast<size_t>(index)] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                                   static_cast<uint8_t>(blue)};
    Changed();
}

void PlotPixel(int16_t x, int16_t y, int16_t color) {
    if (WritableDisplay.Mode != Mode320x200x256 || color < 0 || color > 255) Illegal();
    if (x < 0 || x >= GraphicsWidth || y < 0 || y >= GraphicsHeight) return;
    WritableDisplay.Pixels[static_cast<size_t>(y * GraphicsWidth + x)] = static_cast<uint8_t>(color);
    DrawnSinceFrame = true;
    Changed();
}

void PlotPixels(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* colors) {
    if (width <= 0 || height <= 0) return;
    if (WritableDisplay.Mode != Mode320x200x256) Illegal();
    // The part on the screen; PlotPixel leaves out every other pixel.
    const int left = std::max<int>(x, 0), right = std::min<int>(x + width, GraphicsWidth);
    const int top = std::max<int>(y, 0), bottom = std::min<int>(y + height, GraphicsHeight);
    if (left >= right || top >= bottom) return;
    for (int row = top; row < bottom; ++row) {
        const uint8_t* from = colors + (row - y) * width + (left - x);
        uint8_t* to = &WritableDisplay.Pixels[static_cast<size_t>(row * GraphicsWidth + left)];
        if (right - left == 8)
            std::memcpy(to, from, 8);   // a row of a block: one move
        else
            std::copy(from, from + (right - left), to);
    }
    DrawnSinceFrame = true;
    WritableDisplay.Generation += static_cast<uint32_t>((right - left) * (bottom - top));   // a change per pixel
}

void PresentFrame() {
    ServiceKeyboard();
    if (!DrawnSinceFrame) return;
    DrawnSinceFrame = false;
    HostPresentFrame();
}

// ---- line input ----

namespace {

// The line being edited, shown from (OriginRow, OriginCol) on, wrapped at
// the screen's width.
struct LineEditor {
    std::string Text;
    size_t Pos = 0;
    size_t Shown = 0;          // characters drawn last time
    int OriginRow = 0;
    int OriginCol = 0;
    bool Insert = true;
};

void CursorAt(const LineEditor& ed, size_t p, int& row, int& col) {
    const int linear = ed.OriginCol + static_cast<int>(p);
    row = ed.OriginRow + linear / WritableDisplay.Cols;
    col = linear % WritableDisplay.Cols;
}

void Redraw(LineEditor& ed) {
    // Room for the text and the cursor behind it: scroll up as needed.
    int row = 0, col = 0;
    CursorAt(ed, ed.Text.size(), row, col);
    while (row > LastTextRow()) {
        ScrollTextRows();
        --ed.OriginRow;
        --row;
    }
    const size_t cells = std::max(ed.Shown, ed.Text.size());
    for (size_t i = 0; i < cells; ++i) {
        CursorAt(ed, i, row, col);
        if (row < 0) continue;
        uint8_t c = i < ed.Text.size() ? static_cast<uint8_t>(ed.Text[i]) : ' ';
        if (c == '\t') c = ' ';
        WritableDisplay.Cell(row, col) = TextCell{c, WritableDisplay.Color};
    }
    ed.Shown = ed.Text.size();
    CursorAt(ed, ed.Pos, WritableDisplay.CursorRow, WritableDisplay.CursorCol);
    WritableDisplay.InsertCursor = ed.Insert;
    WritableDisplay.ReadingLine = true;
    Changed();
}

// The cursor of line input goes with it.
void EndLineCursor() {
    WritableDisplay.InsertCursor = false;
    WritableDisplay.ReadingLine = false;
    Changed();
}

bool Printable(uint8_t c) { return c == '\t' || (c >= 32 && c != 127); }

// A printable character: overwrites the one under the cursor, or is
// inserted if the line has room for it; a full line rings the bell.
void TypeChar(LineEditor& ed, char c) {
    if (!ed.Insert && ed.Pos < ed.Text.size())
        ed.Text[ed.Pos++] = c;
    else if (ed.Text.size() >= InputLimit)
        HostBell();
    else
        ed.Text.insert(ed.Pos++, 1, c);
}

// Backspace, Esc (erases the line) and printable characters.
void ApplyChar(LineEditor& ed, uint8_t c) {
    if (c == BackspaceChar) {
        if (ed.Pos > 0) ed.Text.erase(--ed.Pos, 1);
    } else if (c == EscChar) {
        ed.Text.clear();
        ed.Pos = 0;
    } else if (Printable(c)) {
        TypeChar(ed, static_cast<char>(c));
    }
}

// The editing keys, by scan code; other function and cursor keys do
// nothing here.
void ApplyScan(LineEditor& ed, uint8_t scan) {
    switch (scan) {
        case ScanLeft: if (ed.Pos > 0) --ed.Pos; break;
        case ScanRight: if (ed.Pos < ed.Text.size()) ++ed.Pos; break;
        case ScanHome: ed.Pos = 0; break;
        case ScanEnd: ed.Pos = ed.Text.size(); break;
        case ScanIns: ed.Insert = !ed.Insert; break;
        case ScanDel: if (ed.Pos < ed.Text.size()) ed.Text.erase(ed.Pos, 1); break;
        default: break;
    }
}

// The cursor leaves from the end of the line; a line that ends at the
// right edge leaves it there, so that the line end adds no empty row.
void LeaveLine(LineEditor& ed) {
    ed.Pos = ed.Text.size();
    Redraw(ed);
    if (!ed.Text.empty() && WritableDisplay.CursorCol == 0) {
        --WritableDisplay.CursorRow;
        WritableDisplay.CursorCol = WritableDisplay.Cols;
    }
    EndLineCursor();
}

// Reads keys until Enter; returns the line as typed.
std::string EditLine() {
    LineEditor ed;
    if (WritableDisplay.CursorCol >= WritableDisplay.Cols) NewRow();
    ed.OriginRow = WritableDisplay.CursorRow;
    ed.OriginCol = WritableDisplay.CursorCol;
    Redraw(ed);
    for (;;) {
        const Key key = WaitKey();
        if (IsBreak(key)) {
            EndLineCursor();
            BreakProgram();
        }
        if (key.Char == EnterChar) break;
        if (key.Char != 0)
            ApplyChar(ed, key.Char);
        else
            ApplyScan(ed, key.Scan);
        Redraw(ed);
    }
    LeaveLine(ed);
    return ed.Text;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A line as the input reads it: leading blanks and tabs dropped; a
// leading double quote takes the text up to the closing quote (or the
// end); otherwise the text without trailing blanks. False asks to redo:
// a comma outside quotes, or text after the closing quote.
bool ParseLine(const std::string& typed, std::string& value) {
    size_t i = 0;
    while (i < typed.size() && Blank(typed[i])) ++i;
    if (i < typed.size() && typed[i] == '"') {
        const size_t close = typed.find('"', i + 1);
        if (close == std::string::npos) {
            value = typed.substr(i + 1);
            return true;
        }
        for (size_t j = close + 1; j < typed.size(); ++j)
            if (!Blank(typed[j])) return false;
        value = typed.substr(i + 1, close - i - 1);
        return true;
    }
    value = typed.substr(i);
    if (value.find(',') != std::string::npos) return false;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return true;
}

}  // namespace

std::string InputLine(const std::string& prompt) {
    ServiceKeyboard();
    for (;;) {
        PutText(prompt);
        // A break typed ahead ends the input before any key is echoed.
        if (BreakWaiting()) BreakProgram();
        const std::string typed = EditLine();
        NewRow();
        std::string value;
        if (ParseLine(typed, value)) return value;
        PrintLine("");
        PrintLine("Redo from start");
    }
}
