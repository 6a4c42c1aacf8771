// The host of the `cerevane` executable: the emulated display drawn in a
// real terminal with ncurses (text) and libchafa (the 320x200 picture),
// keys read from it, the terminal's bell. Whatever ends the program,
// suspends it or kills it gives the terminal back as the shell had it.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include <ncurses.h>
#include <term.h>

#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameTime = std::chrono::microseconds(HostFrameMicroseconds);
constexpr auto BeepTime = std::chrono::milliseconds(HostBellMs);

SCREEN* Screen = nullptr;
bool Ended = false;   // asked to end from outside (SIGTERM, SIGHUP, SIGINT)
bool Gone = false;    // the terminal hung up
// Why the terminal could not be drawn (memory ran short, chafa failed):
// nothing is drawn any more, the program ends at its next wait, and this
// is said once the terminal is the shell's again.
std::string DrawFailure;

Clock::time_point LastFrame{};

void Put(const char* capability) {
    if (capability) putp(capability);
}

// Bracketed paste (xterm's mode 2004), where the terminal type offers it.
void SetBracketedPaste(bool on) {
    Put(TerminalCapability(on ? "BE" : "BD"));
    std::fflush(stdout);
}

// What a fatal signal writes: the modes the program set, undone.
std::string ResetSequence() {
    std::string reset;
    for (const char* name : {"BD", "sgr0", "cnorm", "rmcup"}) reset += TerminalBytes(TerminalCapability(name));
    if (const char* ss = TerminalCapability("Ss")) reset += TerminalBytes(tiparm(ss, 0));
    return reset;
}

// The terminal's own state again, as after the program: for the end and
// for a suspension.
void LeaveTerminal() {
    DisarmTerminalReset();
    LeavePicture();
    SetBracketedPaste(false);
    RestoreCursorShape();
    curs_set(1);
    endwin();
}

// Brings the terminal up to date with the display, unless drawing failed.
void Show(bool whole) {
    if (!DrawFailure.empty()) return;
    try {
        Present(whole);
    } catch (const std::bad_alloc&) {
        DrawFailure = "out of memory";
    } catch (const std::exception& failure) {
        DrawFailure = failure.what();
    }
}

void FollowTerminalSize() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
}

// The program's modes again, first of all, so that bytes typed from now
// on are the program's to read; output that a Ctrl-S typed meanwhile
// stopped goes on.
void TakeTerminalModes() {
    reset_prog_mode();
    tcflow(STDOUT_FILENO, TCOON);
}

// Ctrl-Z or SIGTSTP: the terminal goes back to the shell, the job stops;
// when it is continued (fg), the program's screen is drawn again. Where
// nobody could continue it, the terminal stays the program's: leaving
// its modes even for a moment would let the terminal act on the bytes
// typed then (Ctrl-C, Ctrl-\, Ctrl-S). False then.
bool Suspend() {
    if (!JobControlAvailable()) return false;
    LeaveTerminal();
    StopAsJobControlDoes();
    TakeTerminalModes();
    SetBracketedPaste(true);
    ArmTerminalReset(ResetSequence());
    FollowTerminalSize();
    Show(true);
    return true;
}

// Acts on what reading the terminal brought, and says whether a key came.
bool Handle(const TerminalEvents& events) {
    if (events.Refused > 0) HostBell();
    if (events.End) Ended = true;
    if (events.Gone) Gone = true;
    if (events.Suspend && !Gone && !Suspend()) HostBell();
    if (events.Resize && !Gone) {
        FollowTerminalSize();
        Show(true);
    }
    if (events.Keys > 0) KeyPressed();
    return events.Keys > 0;
}

// Why ncurses refused the terminal type, in words that say what to do.
std::string WhyNoTerminal(const char* term) {
    if (!term || !*term) return "TERM is not set: set it to your terminal's type, e.g. TERM=xterm-256color";
    const std::string name = term;
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) == OK) {
        del_curterm(cur_term);
        return "cannot use the terminal type '" + name + "'";
    }
    if (status == 0)
        return "the terminal type '" + name + "' is unknown here or cannot show a screen: set TERM to your "
               "terminal's type, e.g. TERM=xterm-256color (Debian's ncurses-term knows many more)";
    return "no terminfo database to look up the terminal type '" + name + "' in (install ncurses-base)";
}

// Why newterm failed (errno as it left it). ncurses tells only that it
// failed, and errno is that of its last try: a limit of the system (open
// files, memory) is said as such, anything else is the terminal type's.
std::string WhyNoScreen(int error, const char* term) {
    const int spare = dup(STDIN_FILENO);
    const int dupError = errno;
    if (spare >= 0) close(spare);
    if (spare < 0 && (dupError == EMFILE || dupError == ENFILE))
        return std::string("cannot start the terminal: ") + std::strerror(dupError);
    if (error == ENOMEM) return "cannot start the terminal: out of memory";
    return WhyNoTerminal(term);
}

bool OpenScreen(std::string& why) {
    const char* term = std::getenv("TERM");
    const std::string termName = term ? term : "";
    if (termName.empty()) {
        why = WhyNoTerminal(term);
        return false;
    }
    errno = 0;
    Screen = newterm(nullptr, stdout, stdin);
    if (!Screen) {
        why = WhyNoScreen(errno, term);
        return false;
    }
    if (!TerminalCapability("cup")) {
        endwin();
        delscreen(Screen);
        Screen = nullptr;
        why = "the terminal type '" + termName + "' cannot place the cursor";
        return false;
    }
    return true;
}

}  // namespace

const char HostProgramName[] = "cerevane";

const char* TerminalCapability(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

namespace {

std::string Collected;

int Collect(int c) {
    Collected += static_cast<char>(c);
    return c;
}

}  // namespace

std::string TerminalBytes(const char* string) {
    Collected.clear();
    if (string) tputs(string, 1, Collect);
    return std::move(Collected);
}

bool HostOpen(std::string& why) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        why = "standard input and output must be a terminal";
        return false;
    }
    std::setlocale(LC_ALL, "");
    CharsetOpen();   // what the terminal is written in, as the locale says
    // Before ncurses starts, so that it leaves these signals to the host.
    WatchSignals();
    if (!OpenScreen(why)) {
        StopWatchingSignals();
        return false;
    }
    raw();      // Ctrl-C and Ctrl-Z are bytes to read, not signals
    noecho();
    nonl();     // Enter reads as 13
    typeahead(-1);   // the host reads the input; ncurses must not stop drawing for it
    tcflow(STDOUT_FILENO, TCOON);   // a Ctrl-S typed before the start stops nothing
    // From here on whatever ends the program gives the terminal back.
    ArmTerminalReset(ResetSequence());
    try {
        const ColorDepth depth = StartColors();
        ScreenOpen(depth);
        PictureOpen(depth);
        InputOpen();
    } catch (const std::bad_alloc&) {
        LeaveTerminal();
        delscreen(Screen);
        Screen = nullptr;
        StopWatchingSignals();
        why = "cannot start the terminal: out of memory";
        return false;
    }
    SetBracketedPaste(true);
    Ended = Gone = false;
    DrawFailure.clear();
    LastFrame = Clock::now();
    return true;
}

void HostClose() {
    if (!Screen) return;
    LeaveTerminal();
    PictureClose();
    // Without an alternate screen the program's screen is still there:
    // print the final screen on a clean one.
    const char* clear = TerminalCapability("clear");
    if (!TerminalCapability("smcup") && clear) putp(clear);
    std::fflush(stdout);
    if (DrawFailure.empty()) PrintFinalScreen();   // else it was never seen
    delscreen(Screen);
    Screen = nullptr;
    StopWatchingSignals();
    if (!DrawFailure.empty())
        std::fprintf(stderr, "%s: cannot draw the screen in the terminal: %s\n", HostProgramName, DrawFailure.c_str());
}

// The terminal keeps the last screen by itself.
void HostShowEnd(const std::string&) {}

void HostPoll() {
    // Bounded, so that a terminal that never stops sending cannot hold
    // the program here; the type-ahead buffer is bounded anyway.
    for (int reads = 0; reads < 64; ++reads) {
        const TerminalEvents events = ReadTerminal(0);
        Handle(events);
        if (!events.BytesRead) break;
    }
}

bool HostWait() {
    ProgramWaits();
    Show(false);
    for (;;) {
        // Nobody is left to press a key, the program was told to end, or
        // it can no longer be seen.
        if (Ended || Gone || !DrawFailure.empty()) return false;
        if (Handle(ReadTerminal(-1))) break;
    }
    HostPoll();
    return true;
}

void HostPresentFrame() {
    Show(false);
    if (!DrawFailure.empty()) return;
    // One display frame each (the services call this only for frames that drew something).
    const Clock::time_point due = LastFrame + FrameTime, now = Clock::now();
    if (now < due) std::this_thread::sleep_until(due);
    LastFrame = std::max(now, due);
}

void HostBell() {
    beep();
    std::fflush(stdout);
}

void HostBeep() {
    Show(false);
    HostBell();
    if (DrawFailure.empty()) std::this_thread::sleep_for(BeepTime);
}
