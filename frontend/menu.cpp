// The main menu and the program's end.
#include <string>

#include "frontend/frontend.h"
#include "services/services.h"

namespace {

struct MenuLine {
    int16_t Color;      // 0: keep the colour of the row above
    const char* Text;
};

const MenuLine MenuLines[] = {
    {1, "Thank you for using Cerevane - by Tavisham."},
    {0, ""},
    {7, "While in session:"},
    {0, "                 Press the spacebar to get next command."},
    {0, "                 Press the F1 key to exit to menu."},
    {2, "Menu:"},
    {0, "     1 = Out-Create\\Create Process"},
    {0, "     2 = Desire Discovery Process"},
    {0, "     3 = Reality Centering Process"},
    {0, "     4 = Track History Recognition Process"},
    {0, "     5 = Exteriorization Process"},
    {0, "     6 = Interiorization Process"},
    {0, "     7 = Belief System Stripping Process"},
    {0, "     X = Exit"},
};

const char* const ProcessChoices[] = {"1", "2", "3", "4", "5", "6", "7"};

}  // namespace

void MainMenu() {
    for (;;) {
        SetScreenMode(12);
        TrapF1(ExitToMenu);
        ClearScreen();
        CheckEvents();
        for (const MenuLine& line : MenuLines) {
            if (line.Color != 0) {
                SetColor(line.Color);
                CheckEvents();
            }
            PrintLine(line.Text);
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
