// The terminal target: what a terminal sends, into the terminal host's
// key decoder, and cells holding any byte, out through the host's screen
// output. The first byte of an input says which half it is for (even:
// keys, odd: the screen); the rest is that half's input.
//
// Keys. The bytes choose a sequence of things a person or a terminal does
// (type ASCII, type a character of code page 437 in UTF-8 or one it
// lacks, press a key as one of ten terminal types sends it by its
// terminfo entry, Esc alone, Esc 1, paste, send a report or a key with
// modifiers, send invalid UTF-8), each with what it must give, and where
// the terminal's reads split the bytes. The decoder must give exactly the
// keys expected, in order: nothing lost, nothing made into a key it is
// not, whatever the reads. The same bytes taken as raw terminal input, in
// one read or byte by byte, must give the same keys either way.
//
// Screen. The bytes fill the 80x25 or 80x30 text screen, any byte in any
// colour, and place the cursor. The host draws it through ncurses (as
// xterm-256color) and prints it as it does at the end; a terminal
// emulator (libvterm) reads both outputs. It must show exactly each
// cell's code page 437 glyph where the host puts the screen and nothing
// else, with the cursor at the display's: no byte of a cell reached the
// terminal as a control sequence.
#include <ncurses.h>
#include <unistd.h>
#include <vterm.h>
// After vterm.h: term.h's capability macros would clash with its names.
#include <term.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "services/cp437.h"
#include "services/utf8.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/internal.h"

namespace {

// ---- keys: what people and terminals do, and what it must give ----

struct Action {
    std::string Bytes;
    std::vector<TerminalInput> Gives;
    bool Pause = false;   // the person waits after it (a lone Esc)
};

TerminalInput KeyOf(Key key) { return {InputKind::Key, key}; }
const TerminalInput Refusal{InputKind::Refused, Key{}};

bool Same(const TerminalInput& a, const TerminalInput& b) {
    return a.Kind == b.Kind && a.Pressed.Char == b.Pressed.Char && a.Pressed.Scan == b.Pressed.Scan;
}

std::string Utf8(char32_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// ASCII typed as it is, action b for byte b: the printable characters,
// Tab, Enter (CR) and the Ctrl letters are the PC's own codes; DEL is
// the Backspace key; Ctrl-Z asks to suspend; NUL (Ctrl-Space) is no key;
// ESC alone, with the pause after it that tells it from a sequence, is
// the Esc key.
void TypedAscii(std::vector<Action>& actions) {
    for (int b = 0; b < 0x80; ++b) {
        Action a{std::string(1, static_cast<char>(b)), {KeyOf(CharKey(static_cast<uint8_t>(b)))}};
        if (b == 0x7F) a.Gives = {KeyOf(CharKey(BackspaceChar))};
        if (b == 0x1A) a.Gives = {{InputKind::Suspend, Key{}}};
        if (b == 0x00) a.Gives = {};
        if (b == 0x1B) a.Pause = true;
        actions.push_back(a);
    }
}

// The characters 128..255 of code page 437 typed in UTF-8, and some that
// it lacks.
void TypedUnicode(std::vector<Action>& actions) {
    for (int b = 0x80; b < 0x100; ++b)
        actions.push_back({Utf8(Cp437Glyph(static_cast<uint8_t>(b))), {KeyOf(CharKey(static_cast<uint8_t>(b)))}});
    for (char32_t c : {U'\u20AC', U'\u4E2D', U'\U0001F600', U'\u00A9', U'\u263A'})
        actions.push_back({Utf8(c), {Refusal}});
}

// The keys as terminals send them, from their terminfo entries.
void TerminfoKeys(std::vector<Action>& actions) {
    struct Capability {
        const char* Name;
        Key Pressed;
    };
    static const Capability capabilities[] = {
        {"kf1", ScanKey(ScanF1)},          {"kf2", ScanKey(ScanF1 + 1)},      {"kf3", ScanKey(ScanF1 + 2)},
        {"kf4", ScanKey(ScanF1 + 3)},      {"kf5", ScanKey(ScanF1 + 4)},      {"kf6", ScanKey(ScanF1 + 5)},
        {"kf7", ScanKey(ScanF1 + 6)},      {"kf8", ScanKey(ScanF1 + 7)},      {"kf9", ScanKey(ScanF1 + 8)},
        {"kf10", ScanKey(ScanF10)},        {"kcuu1", ScanKey(ScanUp)},        {"kcud1", ScanKey(ScanDown)},
        {"kcub1", ScanKey(ScanLeft)},      {"kcuf1", ScanKey(ScanRight)},     {"khome", ScanKey(ScanHome)},
        {"kend", ScanKey(ScanEnd)},        {"kich1", ScanKey(ScanIns)},       {"kdch1", ScanKey(ScanDel)},
        {"kpp", ScanKey(ScanPgUp)},        {"knp", ScanKey(ScanPgDn)},        {"kent", CharKey(EnterChar)},
        {"kbs", CharKey(BackspaceChar)},
    };
    static const char* const terminals[] = {"xterm", "xterm-256color", "screen", "screen-256color", "tmux-256color",
                                            "linux", "vt100",  "vt220",          "rxvt",   "rxvt-unicode"};
    TERMINAL* const ours = cur_term;   // the screen half's, if it has begun
    for (const char* name : terminals) {
        int error = 0;
        if (setupterm(name, STDERR_FILENO, &error) != OK) continue;
        for (const Capability& c : capabilities) {
            const char* value = tigetstr(c.Name);
            if (value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == '\0') continue;
            // vt100 names the keypad's keys kf5..kf10 (ESC O t, ...): in
            // application mode they type the keypad's characters.
            if (std::string(value).size() == 3 && value[0] == 0x1B && value[1] == 'O' &&
                std::string("lmnopqrstuvwxy").find(value[2]) != std::string::npos)
                continue;
            actions.push_back({value, {KeyOf(c.Pressed)}});
        }
        del_curterm(cur_term);
    }
    set_curterm(ours);
}

// The cursor keys as xterm sends them in its normal mode (not terminfo's
// keypad-transmit mode), and Esc 1 (Alt+1) for F1.
void OtherKeys(std::vector<Action>& actions) {
    const std::pair<const char*, Key> normal[] = {{"\x1b[A", ScanKey(ScanUp)},    {"\x1b[B", ScanKey(ScanDown)},
                                                  {"\x1b[C", ScanKey(ScanRight)}, {"\x1b[D", ScanKey(ScanLeft)},
                                                  {"\x1b[H", ScanKey(ScanHome)},  {"\x1b[F", ScanKey(ScanEnd)}};
    for (const auto& [bytes, key] : normal) actions.push_back({bytes, {KeyOf(key)}});
    actions.push_back({"\x1b" "1", {KeyOf(ScanKey(ScanF1))}});
}

// What the PC keyboard cannot send, dropped whole: terminal reports,
// keys with modifiers, keys it lacks. Invalid UTF-8 is refused once per
// maximal subpart (Unicode 15, 3.9).
void Noise(std::vector<Action>& actions) {
    for (const char* dropped : {"\x1b[?62;22c", "\x1b[1;5A", "\x1b[5;3~", "\x1b[24~", "\x1b[I", "\x1b[O",
                                "\x1bO5P", "\x1b]11;rgb:ffff/ffff/ffff\x07", "\x1b]10;?\x1b\\", "\x1bP1$r0m\x1b\\",
                                "\x1b[>1;3000;0c", "\x1b[12;40R"})
        actions.push_back({dropped, {}});
    actions.push_back({"\x80", {Refusal}});
    actions.push_back({"\xFF", {Refusal}});
    actions.push_back({"\xC0\x80", {Refusal, Refusal}});
    actions.push_back({"\xED\xA0\x80", {Refusal, Refusal, Refusal}});
    actions.push_back({"\xF4\x90\x80\x80", {Refusal, Refusal, Refusal, Refusal}});
    // Cut short by a byte that continues no character.
    actions.push_back({"\xE2\x82" "A", {Refusal, KeyOf(CharKey('A'))}});
}

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = [] {
        std::vector<Action> all;
        TypedAscii(all);
        TypedUnicode(all);
        TerminfoKeys(all);
        OtherKeys(all);
        Noise(all);
        return all;
    }();
    return actions;
}

// A paste: text between the bracketed-paste markers. Printable ASCII,
// Tab and the characters of code page 437 arrive as typed; line ends
// and control codes are no keys.
void Paste(const uint8_t*& data, const uint8_t* end, std::string& bytes, std::vector<TerminalInput>& gives) {
    bytes += "\x1b[200~";
    const size_t length = data < end ? *data++ % 32 : 0;
    for (size_t i = 0; i < length && data < end; ++i) {
        const uint8_t b = *data++;
        if (b >= 0x80) {
            bytes += Utf8(Cp437Glyph(b));
            gives.push_back(KeyOf(CharKey(b)));
        } else if (b == 0x1B) {
            bytes += '\r';
        } else {
            bytes += static_cast<char>(b);
            if (b == '\t' || (b >= 0x20 && b < 0x7F)) gives.push_back(KeyOf(CharKey(b)));
        }
    }
    bytes += "\x1b[201~";
}

struct Script {
    std::vector<std::string> Reads;   // what each read of the terminal brings
    std::vector<bool> PauseAfter;     // the terminal stays quiet after the read
    std::vector<TerminalInput> Gives;
};

// The input: a byte 0xFE ends the current read, 0xFD is a paste (its
// length and text follow), 0xFC h l picks action 128 + 256 h + l (the
// actions past ASCII, counted round), any other byte b action b % 128:
// b < 128 types ASCII b.
Script ScriptOf(const uint8_t* data, const uint8_t* end) {
    const std::vector<Action>& actions = Actions();
    Script s;
    s.Reads.emplace_back();
    s.PauseAfter.push_back(false);
    while (data < end) {
        const uint8_t b = *data++;
        if (b == 0xFE) {
            s.Reads.emplace_back();
            s.PauseAfter.push_back(false);
            continue;
        }
        if (b == 0xFD) {
            Paste(data, end, s.Reads.back(), s.Gives);
            continue;
        }
        size_t index = b % 128;
        if (b == 0xFC) {
            size_t n = 0;
            for (int i = 0; i < 2; ++i) n = n * 256 + (data < end ? *data++ : 0u);
            index = 128 + n % (actions.size() - 128);
        }
        const Action& a = actions[index];
        s.Reads.back() += a.Bytes;
        s.Gives.insert(s.Gives.end(), a.Gives.begin(), a.Gives.end());
        if (a.Pause) {
            s.PauseAfter.back() = true;
            s.Reads.emplace_back();
            s.PauseAfter.push_back(false);
        }
    }
    s.PauseAfter.back() = true;   // the input ends: what is held is complete
    return s;
}

std::vector<TerminalInput> Decode(const Script& s) {
    KeyDecoder decoder;
    std::vector<TerminalInput> out;
    for (size_t i = 0; i < s.Reads.size(); ++i) {
        const std::string& read = s.Reads[i];
        DecodeBytes(decoder, reinterpret_cast<const uint8_t*>(read.data()), read.size(), out);
        if (s.PauseAfter[i]) DecodeQuiet(decoder, out);
    }
    return out;
}

std::string Describe(const TerminalInput& in) {
    char text[32];
    std::snprintf(text, sizeof text, "kind %d, char %d, scan %d", static_cast<int>(in.Kind), in.Pressed.Char,
                  in.Pressed.Scan);
    return text;
}

// Where two lists of what the terminal gave first differ, or "".
std::string FirstDifference(const std::vector<TerminalInput>& expected, const std::vector<TerminalInput>& got) {
    for (size_t i = 0; i < expected.size() || i < got.size(); ++i) {
        if (i < expected.size() && i < got.size() && Same(expected[i], got[i])) continue;
        return "at " + std::to_string(i) + " of " + std::to_string(expected.size()) + ": expected " +
               (i < expected.size() ? Describe(expected[i]) : "nothing") + ", decoded " +
               (i < got.size() ? Describe(got[i]) : "nothing");
    }
    return "";
}

// Raw bytes in one read and byte by byte give the same, at most one
// thing per byte.
std::string RawRule(const uint8_t* data, size_t size) {
    KeyDecoder whole, single;
    std::vector<TerminalInput> once, bytewise;
    DecodeBytes(whole, data, size, once);
    DecodeQuiet(whole, once);
    for (size_t i = 0; i < size; ++i) DecodeBytes(single, data + i, 1, bytewise);
    DecodeQuiet(single, bytewise);
    const std::string difference = FirstDifference(once, bytewise);
    if (!difference.empty()) return "raw bytes decode differently in one read and byte by byte, " + difference;
    if (once.size() > size + 1) return "more keys than bytes";
    return "";
}

std::string KeysRule(const uint8_t* data, size_t size) {
    const Script s = ScriptOf(data, data + size);
    const std::vector<TerminalInput> got = Decode(s);
    const std::string difference = FirstDifference(s.Gives, got);
    if (!difference.empty()) return "keys " + difference;
    return RawRule(data, size);
}

// ---- the screen: through ncurses and the final print into a terminal ----

constexpr int TerminalRows = 31, TerminalCols = 80;   // room for 30 rows and the final print's last line end

struct Ncurses {
    std::FILE* Out = nullptr;
    Ncurses() {
        std::setlocale(LC_CTYPE, "C.UTF-8");   // as the host does: its glyphs are Unicode
        setenv("LINES", "30", 1);
        setenv("COLUMNS", "80", 1);
        Out = std::tmpfile();
        std::FILE* in = std::fopen("/dev/null", "r");
        if (Out == nullptr || in == nullptr || newterm("xterm-256color", Out, in) == nullptr) {
            std::fprintf(stderr, "cerevane fuzz: no ncurses screen for xterm-256color\n");
            std::abort();
        }
        ScreenOpen(StartColors());
    }
};

std::string TakeOutput(std::FILE* file) {
    std::fflush(file);
    std::string bytes;
    std::rewind(file);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::rewind(file);
    if (ftruncate(fileno(file), 0) != 0) std::perror("cerevane fuzz: ftruncate");
    return bytes;
}

// What `step` writes to standard output, as the host writes its final
// print and the cursor shape there.
template <typename Step>
std::string StandardOutputOf(std::FILE* scratch, Step step) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(scratch), STDOUT_FILENO);
    step();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return TakeOutput(scratch);
}

void FillDisplay(const uint8_t* data, size_t size) {
    WritableDisplay.Mode = size > 0 && data[0] % 2 ? Mode640x480x16 : Mode80x25Text;
    WritableDisplay.Cols = 80;
    WritableDisplay.Rows = WritableDisplay.Mode == Mode640x480x16 ? 30 : 25;
    const size_t cells = static_cast<size_t>(WritableDisplay.Cols * WritableDisplay.Rows);
    for (size_t i = 0; i < cells; ++i) {
        const size_t at = 3 + 2 * i;
        WritableDisplay.Cells[i] = at + 1 < size ? TextCell{data[at], static_cast<uint8_t>(data[at + 1] & 15)} : TextCell{};
    }
    WritableDisplay.CursorRow = size > 1 ? data[1] % WritableDisplay.Rows : 0;
    WritableDisplay.CursorCol = size > 2 ? data[2] % (WritableDisplay.Cols + 1) : 0;
    WritableDisplay.InsertCursor = size > 0 && data[0] & 2;
    ++WritableDisplay.Generation;
}

char32_t Shown(VTermScreen* screen, int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    if (cell.chars[0] == 0) return U' ';
    return cell.chars[1] == 0 && cell.width == 1 ? cell.chars[0] : 0xFFFFFFFF;
}

// What the terminal shows after `output`, against the glyph expected at
// each of its cells; `cursor` asks for the cursor where the display has
// it, from row `top` on.
template <typename Expected>
std::string Compare(const std::string& output, Expected expected, bool cursor, int top) {
    VTerm* vt = vterm_new(TerminalRows, TerminalCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, output.data(), output.size());
    std::string broken;
    for (int r = 0; r < TerminalRows && broken.empty(); ++r)
        for (int c = 0; c < TerminalCols && broken.empty(); ++c)
            if (Shown(screen, r, c) != expected(r, c)) {
                char text[96];
                std::snprintf(text, sizeof text, "the terminal shows U+%04X at row %d column %d for U+%04X",
                              static_cast<unsigned>(Shown(screen, r, c)), r, c, static_cast<unsigned>(expected(r, c)));
                broken = text;
            }
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &at);
    if (broken.empty() && cursor &&
        (at.row != top + Display.CursorRow || at.col != std::min(Display.CursorCol, Display.Cols - 1)))
        broken = "the cursor is not where the display has it";
    vterm_free(vt);
    return broken;
}

// The display centred in the 30 rows ncurses has.
std::string DrawnRule(const std::string& output) {
    const int top = (30 - Display.Rows) / 2;
    auto expected = [top](int r, int c) {
        return r >= top && r < top + Display.Rows ? Cp437Glyph(Display.Cell(r - top, c).Char) : U' ';
    };
    const std::string broken = Compare(output, expected, true, top);
    return broken.empty() ? "" : "drawn: " + broken;
}

bool BlankAtTheEnd(const TextCell& cell) { return cell.Char == ' ' || cell.Char == 0 || cell.Char == 255; }

// The final print: the rows up to the last worth printing, each without
// the blanks at its end, and no control byte but its colour codes and
// line ends.
std::string FinalRule(const std::string& output) {
    for (unsigned char c : output)
        if ((c < 0x20 && c != 0x1B && c != '\r' && c != '\n') || c == 0x7F) return "a control byte in the final print";
    int printed = 0;
    for (size_t at = 0; (at = output.find("\r\n", at)) != std::string::npos; at += 2) ++printed;
    std::vector<int> ends(static_cast<size_t>(Display.Rows), 0);
    for (int r = 0; r < std::min(printed, Display.Rows); ++r) {
        int& end = ends[static_cast<size_t>(r)];
        for (end = Display.Cols; end > 0 && BlankAtTheEnd(Display.Cell(r, end - 1));) --end;
    }
    auto expected = [&ends](int r, int c) {
        return r < Display.Rows && c < ends[static_cast<size_t>(r)] ? Cp437Glyph(Display.Cell(r, c).Char) : U' ';
    };
    const std::string broken = Compare(output, expected, false, 0);
    return broken.empty() ? "" : "final print: " + broken;
}

std::string ScreenRule(const uint8_t* data, size_t size) {
    static const Ncurses ncurses;
    static std::FILE* const scratch = std::tmpfile();
    FillDisplay(data, size);
    TakeOutput(ncurses.Out);
    // The cursor shape goes to standard output, after the drawing.
    const std::string shape = StandardOutputOf(scratch, [] { Present(true); });
    const std::string broken = DrawnRule(TakeOutput(ncurses.Out) + shape);
    if (!broken.empty()) return broken;
    return FinalRule(StandardOutputOf(scratch, PrintFinalScreen));
}

}  // namespace

std::string RunTerminalInput(const uint8_t* data, size_t size) {
    if (size == 0) return "";
    return data[0] % 2 == 0 ? KeysRule(data + 1, size - 1) : ScreenRule(data + 1, size - 1);
}
