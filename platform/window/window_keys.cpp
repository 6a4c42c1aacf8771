// Keys from SDL to the PC's keyboard service: text through SDL's text
// input in code page 437, the other keys by what they are.
#include "services/cp437.h"
#include "services/utf8.h"
#include "platform/window/window.h"
#include "services/keyboard.h"

unsigned long KeysDelivered = 0;

namespace {

struct KeyMapping {
    SDL_Keycode Sym;
    Key Value;
};

// Keys that type no text: function and cursor keys as their scan codes,
// and the keys of control characters.
constexpr KeyMapping Keys[] = {
    {SDLK_F1, ScanKey(ScanF1)},           {SDLK_F2, ScanKey(ScanF1 + 1)},     {SDLK_F3, ScanKey(ScanF1 + 2)},
    {SDLK_F4, ScanKey(ScanF1 + 3)},       {SDLK_F5, ScanKey(ScanF1 + 4)},     {SDLK_F6, ScanKey(ScanF1 + 5)},
    {SDLK_F7, ScanKey(ScanF1 + 6)},       {SDLK_F8, ScanKey(ScanF1 + 7)},     {SDLK_F9, ScanKey(ScanF1 + 8)},
    {SDLK_F10, ScanKey(ScanF10)},         {SDLK_UP, ScanKey(ScanUp)},         {SDLK_DOWN, ScanKey(ScanDown)},
    {SDLK_LEFT, ScanKey(ScanLeft)},       {SDLK_RIGHT, ScanKey(ScanRight)},   {SDLK_HOME, ScanKey(ScanHome)},
    {SDLK_END, ScanKey(ScanEnd)},         {SDLK_PAGEUP, ScanKey(ScanPgUp)},   {SDLK_PAGEDOWN, ScanKey(ScanPgDn)},
    {SDLK_INSERT, ScanKey(ScanIns)},      {SDLK_DELETE, ScanKey(ScanDel)},    {SDLK_RETURN, CharKey(EnterChar)},
    {SDLK_KP_ENTER, CharKey(EnterChar)},  {SDLK_ESCAPE, CharKey(EscChar)},    {SDLK_BACKSPACE, CharKey(BackspaceChar)},
    {SDLK_TAB, CharKey('\t')},
};

// The keypad with Num Lock off is a second set of cursor keys; with Num
// Lock on its digits arrive as text.
constexpr KeyMapping KeypadKeys[] = {
    {SDLK_KP_8, ScanKey(ScanUp)},   {SDLK_KP_2, ScanKey(ScanDown)}, {SDLK_KP_4, ScanKey(ScanLeft)},
    {SDLK_KP_6, ScanKey(ScanRight)}, {SDLK_KP_7, ScanKey(ScanHome)}, {SDLK_KP_1, ScanKey(ScanEnd)},
    {SDLK_KP_9, ScanKey(ScanPgUp)}, {SDLK_KP_3, ScanKey(ScanPgDn)}, {SDLK_KP_0, ScanKey(ScanIns)},
    {SDLK_KP_PERIOD, ScanKey(ScanDel)},
};

template <size_t N>
bool Lookup(const KeyMapping (&table)[N], SDL_Keycode sym, Key& key) {
    for (const KeyMapping& mapping : table)
        if (mapping.Sym == sym) {
            key = mapping.Value;
            return true;
        }
    return false;
}

void Deliver(Key key) {
    KeyArrived(key);
    ++KeysDelivered;
}

}  // namespace

void TakeKeyDown(const SDL_KeyboardEvent& event) {
    const SDL_Keycode sym = event.keysym.sym;
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0, alt = (event.keysym.mod & KMOD_ALT) != 0;
    Key key;
    if (ctrl && sym == SDLK_PAUSE) {
        Deliver(CtrlBreakKey);   // Ctrl+Pause is the PC's Ctrl-Break
    } else if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
        Deliver(CharKey(static_cast<uint8_t>(sym - SDLK_a + 1)));   // Ctrl-A .. Ctrl-Z, Ctrl-C among them
    } else if (Lookup(Keys, sym, key)) {
        Deliver(key);
    } else if ((event.keysym.mod & KMOD_NUM) == 0 && Lookup(KeypadKeys, sym, key)) {
        Deliver(key);
    }
}

void TakeText(const char* utf8) {
    for (const char32_t c : DecodeUtf8(utf8)) {
        const int byte = Cp437FromUnicode(c);
        if (byte >= 32) Deliver(CharKey(static_cast<uint8_t>(byte)));
    }
}
