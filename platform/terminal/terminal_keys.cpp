// Keys from the terminal, decoded into the PC keyboard's characters and
// scan codes. ncurses knows the sequences of the terminal type; aliases
// cover terminals whose TERM does not say exactly what they send, and
// whatever escape sequence is still unknown is dropped whole.
#include <ncurses.h>

#include "platform/terminal/terminal.h"
#include "services/keyboard.h"

unsigned long KeysDelivered = 0;
bool ResizeSeen = false;

namespace {

// The longest escape sequence taken apart, and the time its bytes may
// take to come after one another.
constexpr int SequenceLimit = 256;
constexpr int SequenceGapMs = 30;

void Deliver(Key key) {
    KeyArrived(key);
    ++KeysDelivered;
}

void FunctionKey(wint_t code) {
    if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10))) {
        Deliver(ScanKey(static_cast<uint8_t>(ScanF1 + (code - KEY_F(1)))));
        return;
    }
    switch (code) {
    case KEY_UP: Deliver(ScanKey(ScanUp)); break;
    case KEY_DOWN: Deliver(ScanKey(ScanDown)); break;
    case KEY_LEFT: Deliver(ScanKey(ScanLeft)); break;
    case KEY_RIGHT: Deliver(ScanKey(ScanRight)); break;
    case KEY_HOME: case KEY_FIND: Deliver(ScanKey(ScanHome)); break;
    case KEY_END: case KEY_SELECT: Deliver(ScanKey(ScanEnd)); break;
    case KEY_PPAGE: Deliver(ScanKey(ScanPgUp)); break;
    case KEY_NPAGE: Deliver(ScanKey(ScanPgDn)); break;
    // The keypad's corners and centre in application mode: its digits.
    case KEY_A1: Deliver(CharKey('7')); break;
    case KEY_A3: Deliver(CharKey('9')); break;
    case KEY_B2: Deliver(CharKey('5')); break;
    case KEY_C1: Deliver(CharKey('1')); break;
    case KEY_C3: Deliver(CharKey('3')); break;
    case KEY_IC: Deliver(ScanKey(ScanIns)); break;
    case KEY_DC: Deliver(ScanKey(ScanDel)); break;
    case KEY_BACKSPACE: Deliver(CharKey(BackspaceChar)); break;
    case KEY_ENTER: Deliver(CharKey(EnterChar)); break;
    case KEY_RESIZE: ResizeSeen = true; break;
    default: break;   // keys the PC keyboard did not have
    }
}

// The next code of an escape sequence, or false when none came in time.
bool NextCode(int& rc, wint_t& code) {
    wtimeout(stdscr, SequenceGapMs);
    rc = wget_wch(stdscr, &code);
    return rc != ERR;
}

void Character(wint_t c);

// A byte that is not part of the sequence being dropped is a key again.
void Stray(int rc, wint_t code) {
    if (rc == KEY_CODE_YES)
        FunctionKey(code);
    else
        Character(code);
}

// ECMA-48 control sequence: parameter bytes 0x30..0x3F, intermediate
// bytes 0x20..0x2F, one final byte 0x40..0x7E.
void DropControlSequence() {
    int rc = 0;
    wint_t code = 0;
    for (int n = 0; n < SequenceLimit && NextCode(rc, code); ++n) {
        if (rc == OK && code >= 0x40 && code <= 0x7E) return;
        if (rc == OK && code >= 0x20 && code <= 0x3F) continue;
        Stray(rc, code);
        return;
    }
}

// SS3: modifier parameters, then one final byte. The keypad in
// application mode sends its keys this way.
void Ss3() {
    static const char keypad[] = "pqrstuvwxyjklmnoX";   // 0..9 * + , - . / =
    static const char meaning[] = "0123456789*+,-./=";
    int rc = 0;
    wint_t code = 0;
    for (int n = 0; n < SequenceLimit && NextCode(rc, code); ++n) {
        if (rc == OK && code >= 0x30 && code <= 0x3F) continue;
        if (rc == OK && code >= 0x40 && code <= 0x7E) {
            for (size_t i = 0; keypad[i]; ++i)
                if (code == static_cast<wint_t>(keypad[i])) Deliver(CharKey(static_cast<uint8_t>(meaning[i])));
            return;
        }
        Stray(rc, code);
        return;
    }
}

// OSC, DCS, APC, PM, SOS: a string up to BEL or ST (ESC \).
void DropControlString() {
    int rc = 0;
    wint_t code = 0;
    bool escape = false;
    for (int n = 0; n < 64 * SequenceLimit && NextCode(rc, code); ++n) {
        if (rc != OK) continue;
        if (code == 7 || (escape && code == '\\')) return;
        escape = code == 27;
    }
}

// ESC: a key by itself, or the start of a sequence ncurses did not know.
// ncurses has already waited ESCDELAY after it, so a sequence's next byte
// is there at once.
void Escape() {
    wtimeout(stdscr, 0);
    wint_t code = 0;
    const int rc = wget_wch(stdscr, &code);
    if (rc == ERR) {
        Deliver(CharKey(EscChar));
        return;
    }
    if (rc == OK) {
        switch (code) {
        case '[': DropControlSequence(); return;
        case 'O': Ss3(); return;
        case ']': case 'P': case '_': case '^': case 'X': DropControlString(); return;
        default: break;
        }
    }
    Deliver(CharKey(EscChar));
    Stray(rc, code);
}

void Character(wint_t c) {
    if (c == 27) {
        Escape();
        return;
    }
    if (c == 127) {   // the Backspace key of most terminals
        Deliver(CharKey(BackspaceChar));
        return;
    }
    if (c == 0) return;   // Ctrl-Space: no PC key, and 0 0 would be Ctrl-Break
    const int byte = Cp437FromUnicode(static_cast<char32_t>(c));
    if (byte > 0) Deliver(CharKey(static_cast<uint8_t>(byte)));
}

}  // namespace

void DefineKeyAliases() {
    struct Alias {
        const char* Sequence;
        int Code;
    };
    static const Alias aliases[] = {
        // F1..F4 in VT100 application form, the old xterm/rxvt form and
        // the Linux console's form; F5..F10 as VT220 sends them.
        {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},
        {"\033OS", KEY_F(4)},   {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},
        {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)}, {"\033[[A", KEY_F(1)},
        {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
        {"\033[[E", KEY_F(5)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)},
        // Cursor keys in normal and application mode.
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
        {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},  {"\033[H", KEY_HOME},
        {"\033OH", KEY_HOME},   {"\033[4~", KEY_END},   {"\033[8~", KEY_END},
        {"\033[F", KEY_END},    {"\033OF", KEY_END},    {"\033[2~", KEY_IC},
        {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        {"\033OM", KEY_ENTER},  // keypad Enter
    };
    for (const Alias& alias : aliases) define_key(alias.Sequence, alias.Code);
}

bool ReadInput(int waitMs) {
    wtimeout(stdscr, waitMs);
    wint_t code = 0;
    const int rc = wget_wch(stdscr, &code);
    if (rc == ERR) return false;
    Stray(rc, code);
    return true;
}
