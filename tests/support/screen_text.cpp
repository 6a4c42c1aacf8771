/*
 * Reads the shared Display cell by cell at the moment of the call; Rows and ScreenText build on
 * Row, so their lines have lost their trailing blanks too.
 */
#include "tests/support/screen_text.h"

#include "services/display.h"

std::string Row(int row) {
    std::string text;
    for (int col = 0; col < Display.Cols; ++col) text += static_cast<char>(Display.Cell(row, col).Char);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int RowColor(int row) {
    for (int col = 0; col < Display.Cols; ++col)
        if (Display.Cell(row, col).Char != ' ') return Display.Cell(row, col).Color;
    // Reached only when the whole row is blank.
    return -1;
}

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < Display.Rows; ++r) rows.push_back(Row(r));
    return rows;
}

std::string ScreenText() {
    std::string text;
    for (int r = 0; r < Display.Rows; ++r) text += std::to_string(r) + "|" + Row(r) + "\n";
    return text;
}
