// The PC's 16 colours in the terminal's colours: the one table of each
// kind of terminal.
#include <ncurses.h>

#include <string>

#include "platform/terminal/terminal.h"

namespace {

// PC colours 0..15 in the xterm 256-colour palette, chosen so that brown
// stays brown whatever colour theme the terminal has for its first 16.
constexpr int Xterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The PC's order (blue, green, cyan, red, ...) in the ANSI order
// (red, green, yellow, blue, ...); brown is the ANSI yellow.
constexpr int Ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The terminal's colour number for PC colour 0..15; -1 without colours.
int PcColorIndex(ColorDepth depth, int pcColor) {
    pcColor &= 15;
    switch (depth) {
        case ColorDepth::Xterm256: return Xterm256[pcColor];
        case ColorDepth::Ansi16: return Ansi[pcColor];
        case ColorDepth::Ansi8: return Ansi[pcColor & 7];   // the bright half in bold
        case ColorDepth::None: break;
    }
    return -1;
}

}  // namespace

ColorDepth StartColors() {
    if (!has_colors() || start_color() == ERR) return ColorDepth::None;
    if (COLORS >= 256) return ColorDepth::Xterm256;
    if (COLORS >= 16) return ColorDepth::Ansi16;
    if (COLORS >= 8) return ColorDepth::Ansi8;
    return ColorDepth::None;
}

int TerminalColorPair(int foreground, int background) {
    const int pair = alloc_pair(foreground, background);
    return pair < 0 ? 0 : pair;
}

int PcColorPair(ColorDepth depth, int foreground, int background) {
    if (depth == ColorDepth::None) return 0;
    return TerminalColorPair(PcColorIndex(depth, foreground), PcColorIndex(depth, background));
}

unsigned PcColorAttributes(ColorDepth depth, int foreground) {
    return depth == ColorDepth::Ansi8 && (foreground & 15) >= 8 ? A_BOLD : A_NORMAL;
}

std::string PcColorCode(ColorDepth depth, int pcColor) {
    // In the terminal's own words (terminfo), as ncurses would say it.
    std::string code = TerminalBytes(TerminalCapability("sgr0"));
    const int index = PcColorIndex(depth, pcColor), black = PcColorIndex(depth, 0);
    if (index < 0) return code;
    if (PcColorAttributes(depth, pcColor) & A_BOLD) code += TerminalBytes(TerminalCapability("bold"));
    if (const char* setaf = TerminalCapability("setaf")) code += TerminalBytes(tiparm(setaf, index));
    if (const char* setab = TerminalCapability("setab")) code += TerminalBytes(tiparm(setab, black));
    return code;
}
