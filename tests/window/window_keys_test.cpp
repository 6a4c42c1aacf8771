// The window's keys as the PC's keyboard service delivers them: SDL's key
// presses and text, through the scripted host's keyboard buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/window.h"
#include "services/services.h"
#include "tests/support/harness.h"

namespace {

// What PollKey gives for everything handed over, one string a key.
std::vector<std::string> Polled() {
    std::vector<std::string> keys;
    // An empty string means that no key is waiting. A scan code's string begins with a zero byte
    // but is two long, so it does not end the loop. Reading until empty also leaves nothing over
    // for the next case.
    for (std::string key = PollKey(); !key.empty(); key = PollKey()) keys.push_back(key);
    return keys;
}

// The event is zeroed first, so fields other than the type, key and modifiers are 0.
SDL_KeyboardEvent Press(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.keysym.sym = sym;
    event.keysym.mod = mod;
    return event;
}

// Built from a list of two characters, because a plain C string would end at the leading zero.
// Scan(0x3B) is the bytes 00 3B.
std::string Scan(uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

class WindowKeys : public ::testing::Test {
protected:
    // Runs before each test, so keys left in the buffer by one test cannot reach the next.
    void SetUp() override {
        ResetServices();
        LoadScript({});
    }
};

TEST_F(WindowKeys, KeyPressesBecomeTheirCharactersOrScanCodes) {
    const struct {
        const char* Name;
        SDL_Keycode Sym;
        Uint16 Mod;
        std::string Expected;   // empty: no key
    } cases[] = {
        {"F1", SDLK_F1, KMOD_NONE, Scan(0x3B)},
        {"F10", SDLK_F10, KMOD_NONE, Scan(0x44)},
        {"Up", SDLK_UP, KMOD_NONE, Scan(0x48)},
        {"Left", SDLK_LEFT, KMOD_NONE, Scan(0x4B)},
        {"Home", SDLK_HOME, KMOD_NONE, Scan(0x47)},
        {"End", SDLK_END, KMOD_NONE, Scan(0x4F)},
        {"Insert", SDLK_INSERT, KMOD_NONE, Scan(0x52)},
        {"Delete", SDLK_DELETE, KMOD_NONE, Scan(0x53)},
        {"Enter", SDLK_RETURN, KMOD_NONE, "\r"},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, "\r"},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, "\x1b"},
        {"Ctrl-C", SDLK_c, KMOD_LCTRL, "\x03"},
        {"keypad 4 without Num Lock", SDLK_KP_4, KMOD_NONE, Scan(0x4B)},
        {"keypad 4 with Num Lock: its text comes instead", SDLK_KP_4, KMOD_NUM, ""},
        {"a letter: its text comes instead", SDLK_a, KMOD_NONE, ""},
        {"F12: no PC key here", SDLK_F12, KMOD_NONE, ""},
    };
    for (const auto& c : cases) {
        TakeKeyDown(Press(c.Sym, c.Mod));
        // No key is expected as an empty list, not as a list holding one empty string, since
        // Polled never stores an empty string.
        const std::vector<std::string> expected =
            c.Expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Expected};
        EXPECT_EQ(Polled(), expected) << c.Name;
    }
}

TEST_F(WindowKeys, CtrlPauseIsCtrlBreakWhichBreaksLineInput) {
    // The break is handed over before the script that types k. Line input must meet it first, so
    // the row shows the prompt and *Break* but no k.
    TakeKeyDown(Press(SDLK_PAUSE, KMOD_RCTRL));
    LoadScript({Typed("k")});
    EXPECT_THROW(InputLine("p:"), ProgramEnded);
    EXPECT_EQ(Row(0), "p:*Break*");
}

TEST_F(WindowKeys, TypedTextArrivesInCodePage437AndWhatItLacksIsDropped) {
    TakeText("a1 \xC3\xA9\xC2\xBD\xE2\x82\xAC!");   // a 1 space e-acute one-half euro !
    // Seven characters go in and six keys come out: C3 A9 becomes 82, C2 BD becomes AB, and the
    // euro sign is dropped without stopping the exclamation mark behind it.
    EXPECT_EQ(Polled(), (std::vector<std::string>{"a", "1", " ", "\x82", "\xAB", "!"}));
}

}  // namespace
