// The main menu and the program's end.
#include <string>

#include "frontend/frontend.h"
#include "services/services.h"

namespace {

struct MenuLine {
    int16_t Color;      // 0: keep the colour of the row above
    const char* Text;   // null: the item of process Process, titled as its script is
    int16_t Process;
};

const MenuLine MenuLines[] = {
    {1, "Thank you for using Cerevane - by Tavisham.", 0},
    {0, "", 0},
    {7, "While in session:", 0},
    {0, "                 Press the spacebar to get next command.", 0},
    {0, "                 Press the F1 key to exit to menu.", 0},
    {2, "Menu:", 0},
    {0, nullptr, 1},
    {0, nullptr, 2},
    {0, nullptr, 3},
    {0, nullptr, 4},
    {0, nullptr, 5},
    {0, nullptr, 6},
    {0, nullptr, 7},
    {0, "     X = Exit", 0},
};

const char* const ProcessChoices[] = {"1", "2", "3", "4", "5", "6", "7"};

// "     n = " and the process's title.
std::string MenuItem(const MenuLine& line) {
    return std::string("     ") + ProcessChoices[line.Process - 1] + " = " + ProcessTitle(line.Process);
}

}  // namespace

void MainMenu() {
    for (;;) {
        SetScreenMode(Mode640x480x16);
        TrapF1(ExitToMenu);
        ClearScreen();
        CheckEvents();
        for (const MenuLine& line : MenuLines) {
            if (line.Color != 0) {
                SetColor(line.Color);
                CheckEvents();
            }
            PrintLine(line.Text != nullptr ? line.Text : MenuItem(line));
            CheckEvents();
        }
        SetColor(4);
        CheckEvents();
        const std::string MenuChoice = InputLine("Enter menu choice:");
        CheckEvents();

        for (int16_t n = 1; n <= 7; ++n)
            if (MenuChoice == ProcessChoices[n - 1]) RunProcess(n);
        if (MenuChoice == "x" || MenuChoice == "X") SayGoodbye();
        // Anything else: the menu again.
    }
}

void SayGoodbye() {
    SetColor(1);
    CheckEvents();
    PrintLine("Goodbye.");
    CheckEvents();
    Terminate();
}
