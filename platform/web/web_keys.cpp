#include "platform/web/web_keys.h"

#include "services/keyboard.h"
#include "services/utf8.h"

namespace {

struct NamedKey {
    const char* Name;
    Key Pressed;
};

// The keys the program reads that type no character of their own.
constexpr NamedKey NamedKeys[] = {
    {"Enter", CharKey(EnterChar)},     {"Backspace", CharKey(BackspaceChar)}, {"Tab", CharKey('\t')},
    {"Escape", CharKey(EscChar)},      {"F1", ScanKey(ScanF1)},               {"ArrowLeft", ScanKey(ScanLeft)},
    {"ArrowRight", ScanKey(ScanRight)}, {"Home", ScanKey(ScanHome)},          {"End", ScanKey(ScanEnd)},
    {"Insert", ScanKey(ScanIns)},      {"Delete", ScanKey(ScanDel)},
};

int32_t PcKey(Key key) { return WebPcKeyFlag | key.Scan << 8 | key.Char; }

}  // namespace

int32_t WebKeyCode(const std::string& name, bool ctrl, bool alt) {
    const bool ctrlOnly = ctrl && !alt;
    // Ctrl+Pause is the PC's Ctrl-Break; browsers name it Cancel on some
    // keyboards.
    if (ctrlOnly && (name == "Pause" || name == "Cancel")) return PcKey(CtrlBreakKey);
    if (ctrlOnly && (name == "c" || name == "C")) return PcKey(CharKey(3));
    if (!alt)
        for (const NamedKey& key : NamedKeys)
            if (name == key.Name) return PcKey(key.Pressed);
    // A name of one character is that character, typed; with Ctrl alone
    // it is a browser's shortcut.
    char32_t c = 0;
    if (!ctrlOnly && !name.empty() && Utf8CharacterAt(name, 0, c) == name.size()) return static_cast<int32_t>(c);
    return WebNoKey;
}
