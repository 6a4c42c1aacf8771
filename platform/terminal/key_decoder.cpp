#include "platform/terminal/key_decoder.h"

#include "services/cp437.h"
#include "services/utf8.h"

namespace {

using State = KeyDecoder::State;

// ---- what terminals send for the PC's keys ----
// Terminal types rarely say exactly what the terminal sends, so every
// common form is known at once: VT100 and VT220, xterm, rxvt, the Linux
// console, and the terminals that follow them.

struct FinalKey {
    uint8_t Final;
    Key Pressed;
};

struct NumberedKey {
    int Number;
    Key Pressed;
};

// CSI with no parameter (or 1) and a final letter: normal cursor mode.
constexpr FinalKey CsiKeys[] = {
    {'A', ScanKey(ScanUp)},   {'B', ScanKey(ScanDown)}, {'C', ScanKey(ScanRight)},
    {'D', ScanKey(ScanLeft)}, {'H', ScanKey(ScanHome)}, {'F', ScanKey(ScanEnd)},
};

// CSI n ~ (VT220, rxvt, the Linux console).
constexpr NumberedKey TildeKeys[] = {
    {1, ScanKey(ScanHome)},        {2, ScanKey(ScanIns)},         {3, ScanKey(ScanDel)},
    {4, ScanKey(ScanEnd)},         {5, ScanKey(ScanPgUp)},        {6, ScanKey(ScanPgDn)},
    {7, ScanKey(ScanHome)},        {8, ScanKey(ScanEnd)},         {11, ScanKey(ScanF1)},
    {12, ScanKey(ScanF1 + 1)},     {13, ScanKey(ScanF1 + 2)},     {14, ScanKey(ScanF1 + 3)},
    {15, ScanKey(ScanF1 + 4)},     {17, ScanKey(ScanF1 + 5)},     {18, ScanKey(ScanF1 + 6)},
    {19, ScanKey(ScanF1 + 7)},     {20, ScanKey(ScanF1 + 8)},     {21, ScanKey(ScanF10)},
};
constexpr int PasteStart = 200, PasteEnd = 201;   // bracketed paste (xterm)

// SS3 and a final: F1..F4 as VT100 sends them, the cursor keys in
// application mode, and the keypad in application mode, which types its
// characters.
constexpr FinalKey Ss3Keys[] = {
    {'P', ScanKey(ScanF1)},     {'Q', ScanKey(ScanF1 + 1)}, {'R', ScanKey(ScanF1 + 2)},
    {'S', ScanKey(ScanF1 + 3)}, {'A', ScanKey(ScanUp)},     {'B', ScanKey(ScanDown)},
    {'C', ScanKey(ScanRight)},  {'D', ScanKey(ScanLeft)},   {'H', ScanKey(ScanHome)},
    {'F', ScanKey(ScanEnd)},    {'M', CharKey(EnterChar)},  {'E', CharKey('5')},
    {'p', CharKey('0')},        {'q', CharKey('1')},        {'r', CharKey('2')},
    {'s', CharKey('3')},        {'t', CharKey('4')},        {'u', CharKey('5')},
    {'v', CharKey('6')},        {'w', CharKey('7')},        {'x', CharKey('8')},
    {'y', CharKey('9')},        {'j', CharKey('*')},        {'k', CharKey('+')},
    {'l', CharKey(',')},        {'m', CharKey('-')},        {'n', CharKey('.')},
    {'o', CharKey('/')},        {'X', CharKey('=')},
};

// ESC [ [ and a letter: F1..F5 of the Linux console.
constexpr FinalKey LinuxFunctionKeys[] = {
    {'A', ScanKey(ScanF1)},     {'B', ScanKey(ScanF1 + 1)}, {'C', ScanKey(ScanF1 + 2)},
    {'D', ScanKey(ScanF1 + 3)}, {'E', ScanKey(ScanF1 + 4)},
};

// ---- output ----

void Press(std::vector<TerminalInput>& out, Key key) { out.push_back({InputKind::Key, key}); }
void Refuse(std::vector<TerminalInput>& out) { out.push_back({InputKind::Refused, Key{}}); }

template <size_t N>
void PressFinal(const KeyDecoder& d, const FinalKey (&table)[N], uint8_t final, std::vector<TerminalInput>& out) {
    if (d.InPaste) return;   // pasted text has no function keys
    for (const FinalKey& entry : table)
        if (entry.Final == final) Press(out, entry.Pressed);
}

// ---- characters ----

void Character(char32_t c, std::vector<TerminalInput>& out) {
    const int byte = Cp437FromUnicode(c);
    if (byte < 0)
        Refuse(out);
    else
        Press(out, CharKey(static_cast<uint8_t>(byte)));
}

// A byte below 0x80 outside any sequence.
void Ascii(const KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    if (d.InPaste) {
        // A pasted line end runs no command, and pasted control codes
        // (Ctrl-C, Ctrl-Z, ...) are no keys either.
        if (b == '\t' || (b >= 0x20 && b < 0x7F)) Press(out, CharKey(b));
        return;
    }
    switch (b) {
        case 0x7F: Press(out, CharKey(BackspaceChar)); break;   // the Backspace key of most terminals
        case 0x00: break;                                       // Ctrl-Space: 0 0 would be Ctrl-Break
        case 0x1A: out.push_back({InputKind::Suspend, Key{}}); break;
        default: Press(out, CharKey(b)); break;
    }
}

bool Ground(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    if (b == EscChar) {
        d.Now = State::Escape;
    } else if (b >= 0x80 && d.SingleByteCharset) {
        const char32_t c = d.SingleByteCharset[b - 0x80];
        if (c == 0)
            Refuse(out);
        else
            Character(c, out);
    } else if (b >= 0x80) {
        d.Utf8 = Utf8Decoder{};   // whatever a character cut short left
        if (Utf8Take(d.Utf8, b) == Utf8Step::Partial)
            d.Now = State::Utf8;
        else
            Refuse(out);   // a stray continuation byte, or one that UTF-8 never uses
    } else {
        Ascii(d, b, out);
    }
    return true;
}

// A byte that does not continue the character ends it as invalid, once
// (the maximal subpart), and is read again on its own.
bool Utf8(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    switch (Utf8Take(d.Utf8, b)) {
        case Utf8Step::Partial: return true;
        case Utf8Step::Character:
            d.Now = State::Ground;
            Character(d.Utf8.CodePoint, out);
            return true;
        case Utf8Step::Invalid:
        case Utf8Step::Interrupted: break;
    }
    Refuse(out);
    d.Now = State::Ground;
    return false;
}

// ---- escape sequences ----

void StartSequence(KeyDecoder& d, State state) {
    d.Now = state;
    d.ParameterCount = 0;
    d.Intermediates = false;
    d.Unusable = false;
}

bool Escape(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    switch (b) {
        case '[': StartSequence(d, State::Csi); return true;
        case 'O': StartSequence(d, State::Ss3); return true;
        case ']': case 'P': case '_': case '^': case 'X': d.Now = State::ControlString; return true;
        default: break;
    }
    d.Now = State::Ground;
    if (d.InPaste) return false;   // a pasted Esc is no key; what follows it is pasted text
    if (b == '1') {
        // Esc 1, which Alt+1 sends too: F1 for terminals that keep F1 for
        // their own help.
        Press(out, ScanKey(ScanF1));
        return true;
    }
    Press(out, CharKey(EscChar));
    return false;   // the byte starts the next key, a second Esc included
}

// The parameters of a CSI sequence: the first number, and whether more
// follow (a key with modifiers, which the PC keyboard did not have).
struct CsiParameters {
    bool Usable = true;
    bool Given = false;
    bool More = false;
    int First = 0;
};

CsiParameters ReadParameters(const KeyDecoder& d) {
    CsiParameters p;
    for (size_t i = 0; i < d.ParameterCount; ++i) {
        const uint8_t c = d.Parameters[i];
        if (c >= '0' && c <= '9') {
            if (!p.More) {
                p.Given = true;
                if (p.First < 10000) p.First = p.First * 10 + (c - '0');
            }
        } else if (c == ';' || c == ':') {
            p.More = true;
        } else {
            p.Usable = false;   // < = > ?: a private sequence, a report rather than a key
        }
    }
    return p;
}

void FinishCsi(KeyDecoder& d, uint8_t final, std::vector<TerminalInput>& out) {
    const CsiParameters p = ReadParameters(d);
    if (d.Unusable || d.Intermediates || !p.Usable) return;
    if (final == '~' && !p.More && (p.First == PasteStart || p.First == PasteEnd)) {
        d.InPaste = p.First == PasteStart;
        return;
    }
    if (d.InPaste || p.More) return;
    if (final == '~') {
        for (const NumberedKey& entry : TildeKeys)
            if (entry.Number == p.First) Press(out, entry.Pressed);
        return;
    }
    if (!p.Given || p.First == 1) PressFinal(d, CsiKeys, final, out);
}

// ECMA-48 5.4: parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F,
// one final byte 0x40..0x7E. Any other byte cuts the sequence short: it
// is dropped, and the byte is read again as a key.
bool Csi(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    if (b >= 0x30 && b <= 0x3F) {
        if (d.Intermediates || d.ParameterCount == KeyDecoder::MaxParameters)
            d.Unusable = true;
        else
            d.Parameters[d.ParameterCount++] = b;
        return true;
    }
    if (b == '$' && d.ParameterCount > 0 && !d.Intermediates) {
        d.Now = State::Ground;   // rxvt ends a shifted key with '$'
        return true;
    }
    if (b >= 0x20 && b <= 0x2F) {
        d.Intermediates = true;
        return true;
    }
    d.Now = State::Ground;
    if (b < 0x40 || b > 0x7E) return false;
    if (b == '[' && d.ParameterCount == 0 && !d.Intermediates)
        d.Now = State::LinuxFunction;
    else
        FinishCsi(d, b, out);
    return true;
}

bool LinuxFunction(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    d.Now = State::Ground;
    if (b < 0x40 || b > 0x7E) return false;
    PressFinal(d, LinuxFunctionKeys, b, out);
    return true;
}

// SS3: modifier parameters (which make it no key of ours), one final.
bool Ss3(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    if (b >= 0x30 && b <= 0x3F) {
        d.Unusable = true;
        return true;
    }
    d.Now = State::Ground;
    if (b < 0x40 || b > 0x7E) return false;
    if (!d.Unusable) PressFinal(d, Ss3Keys, b, out);
    return true;
}

// OSC, DCS, APC, PM and SOS (terminal reports, mostly) run to BEL or to
// ST (ESC \); an ESC followed by anything else starts a new sequence.
bool ControlString(KeyDecoder& d, uint8_t b) {
    if (b == 0x07) d.Now = State::Ground;
    if (b == EscChar) d.Now = State::ControlStringEscape;
    return true;
}

bool ControlStringEscape(KeyDecoder& d, uint8_t b) {
    if (b == '\\') {
        d.Now = State::Ground;
        return true;
    }
    d.Now = State::Escape;
    return false;
}

// One byte in the current state; false when the byte must be read again
// in the state the call left. That happens at most twice per byte: the
// states a byte is handed back to lead to Ground, which always takes it.
bool Step(KeyDecoder& d, uint8_t b, std::vector<TerminalInput>& out) {
    switch (d.Now) {
        case State::Ground: return Ground(d, b, out);
        case State::Utf8: return Utf8(d, b, out);
        case State::Escape: return Escape(d, b, out);
        case State::Csi: return Csi(d, b, out);
        case State::LinuxFunction: return LinuxFunction(d, b, out);
        case State::Ss3: return Ss3(d, b, out);
        case State::ControlString: return ControlString(d, b);
        case State::ControlStringEscape: return ControlStringEscape(d, b);
    }
    d.Now = State::Ground;
    return false;
}

}  // namespace

void DecodeBytes(KeyDecoder& decoder, const uint8_t* bytes, size_t count, std::vector<TerminalInput>& out) {
    for (size_t i = 0; i < count;)
        if (Step(decoder, bytes[i], out)) ++i;
}

int DecoderPatienceMs(const KeyDecoder& decoder) {
    switch (decoder.Now) {
        case State::Ground: return -1;
        case State::Escape: return decoder.InPaste ? SequenceGapMs : EscapeFollowMs;
        case State::ControlString:
        case State::ControlStringEscape: return ControlStringGapMs;
        default: return SequenceGapMs;
    }
}

void DecodeQuiet(KeyDecoder& decoder, std::vector<TerminalInput>& out) {
    if (decoder.Now == State::Escape && !decoder.InPaste) Press(out, CharKey(EscChar));
    if (decoder.Now == State::Utf8) Refuse(out);
    decoder.Now = State::Ground;
}
