// The page's keys as the program takes them: the PC keys it reads, typed
// characters, and every other key left to the browser.
#include <gtest/gtest.h>

#include "platform/web/web_keys.h"
#include "services/keyboard.h"

namespace {

// The scan code goes into bits 8 to 15 and the character into the low byte, since the shift binds
// tighter than the two ORs. Pc(3, 0) is the flag with 3 in it, and Pc(0, 0), expected for Ctrl
// with Pause, is the flag alone.
int32_t Pc(uint8_t character, uint8_t scan) { return WebPcKeyFlag | scan << 8 | character; }

struct KeyCase {
    const char* Name;
    bool Ctrl, Alt;
    // Typed characters are expected as their bare Unicode number without the flag: the UTF-8 bytes
    // C3 AB give 3 * 64 + 0x2B = 0xEB.
    int32_t Code;
};

TEST(WebKeys, TheProgramsKeysAreTakenAndEveryOtherKeyIsLeftToTheBrowser) {
    // Modifiers decide several rows. F1 counts with and without Ctrl but not with Alt, Pause
    // counts only with Ctrl, and Ctrl with c gives 3 in either case of the letter.
    const KeyCase cases[] = {
        {"Enter", false, false, Pc(EnterChar, 0)},   {"Backspace", false, false, Pc(BackspaceChar, 0)},
        {"Tab", false, false, Pc('\t', 0)},          {"Escape", false, false, Pc(EscChar, 0)},
        {"F1", false, false, Pc(0, ScanF1)},         {"ArrowLeft", false, false, Pc(0, ScanLeft)},
        {"ArrowRight", false, false, Pc(0, ScanRight)}, {"Home", false, false, Pc(0, ScanHome)},
        {"End", false, false, Pc(0, ScanEnd)},       {"Insert", false, false, Pc(0, ScanIns)},
        {"Delete", false, false, Pc(0, ScanDel)},    {"F1", true, false, Pc(0, ScanF1)},
        {"Pause", true, false, Pc(0, 0)},            {"Cancel", true, false, Pc(0, 0)},
        {"c", true, false, Pc(3, 0)},                {"C", true, false, Pc(3, 0)},
        {"a", false, false, 'a'},                    {" ", false, false, ' '},
        {"X", false, false, 'X'},                    {"\xC3\xAB", false, false, 0xEB},   // e with diaeresis
        {"\xE2\x82\xAC", false, false, 0x20AC},      // the euro sign: the program refuses what the PC lacks
        {"F1", false, true, WebNoKey},               {"Enter", false, true, WebNoKey},
        {"Pause", false, false, WebNoKey},           {"F3", false, false, WebNoKey},
        {"F5", false, false, WebNoKey},              {"F6", false, false, WebNoKey},
        {"F11", false, false, WebNoKey},             {"F12", false, false, WebNoKey},
        {"ArrowUp", false, false, WebNoKey},         {"PageDown", false, false, WebNoKey},
        {"r", true, false, WebNoKey},                {"l", true, false, WebNoKey},
        {"Shift", false, false, WebNoKey},           {"Dead", false, false, WebNoKey},
        {"", false, false, WebNoKey},                {"\xE2\x82", false, false, WebNoKey},   // cut short
    };
    // The message adds the modifiers because one name stands in several rows, F1 in three of them.
    for (const KeyCase& c : cases)
        EXPECT_EQ(WebKeyCode(c.Name, c.Ctrl, c.Alt), c.Code) << c.Name << (c.Ctrl ? " with Ctrl" : "")
                                                              << (c.Alt ? " with Alt" : "");
}

}  // namespace
