// The signals the terminal host watches. A handler does only what is
// async-signal-safe: it notes the signal and wakes the host's poll
// through a pipe, or, for a fatal signal, writes a reset sequence that
// was prepared beforehand and restores the terminal's modes with
// tcsetattr before the signal takes its usual course.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Whatever would end the program at once, leaving the terminal raw.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS,  SIGQUIT,
                                SIGXCPU, SIGXFSZ, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

int WakePipe[2] = {-1, -1};
volatile sig_atomic_t EndNoted = 0, SuspendNoted = 0, ResizeNoted = 0;

// For fatal signals: the bytes to write and the modes to restore, fixed
// before any handler can read them.
char ResetBytes[1024];
size_t ResetLength = 0;
struct termios ShellModes {};
bool HaveShellModes = false;
volatile sig_atomic_t ResetArmed = 0;

struct sigaction Previous[NSIG];
bool Installed[NSIG] = {};

// A stack overflow leaves no stack for the handler: it runs on its own.
alignas(16) char AlternateStack[64 * 1024];

void Wake() {
    const int saved = errno;
    const char byte = 0;
    if (write(WakePipe[1], &byte, 1) < 0) {
        // The pipe is full: the host has a wake-up waiting already.
    }
    errno = saved;
}

void OnEnd(int) {
    EndNoted = 1;
    Wake();
}
void OnSuspend(int) {
    SuspendNoted = 1;
    Wake();
}
void OnResize(int) {
    ResizeNoted = 1;
    Wake();
}

void OnFatal(int sig) {
    GiveTerminalBackNow();
    // The handler before ours (a sanitizer's, say) or the default action:
    // the signal is blocked until this handler returns, then delivered
    // again; a fault also recurs as the instruction runs again.
    sigaction(sig, &Previous[sig], nullptr);
    raise(sig);
}

// Installs the handler unless the signal is ignored: a program started
// with SIGHUP ignored (nohup) keeps it so.
void Catch(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    if (sigaction(sig, &action, &Previous[sig]) == 0) Installed[sig] = true;
}

void UseAlternateStack() {
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;   // one is set already
    stack_t ours {};
    ours.ss_sp = AlternateStack;
    ours.ss_size = sizeof AlternateStack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

void WatchSignals() {
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
    EndNoted = SuspendNoted = ResizeNoted = 0;
    HaveShellModes = tcgetattr(STDIN_FILENO, &ShellModes) == 0;
    UseAlternateStack();
    for (int sig : EndSignals) Catch(sig, OnEnd, SA_RESTART);
    Catch(SIGTSTP, OnSuspend, SA_RESTART);
    Catch(SIGWINCH, OnResize, SA_RESTART);
    for (int sig : FatalSignals) Catch(sig, OnFatal, SA_ONSTACK);
}

void ArmTerminalReset(const std::string& resetSequence) {
    ResetArmed = 0;
    ResetLength = std::min(resetSequence.size(), sizeof ResetBytes);
    std::memcpy(ResetBytes, resetSequence.data(), ResetLength);
    ResetArmed = 1;
}

void DisarmTerminalReset() { ResetArmed = 0; }

void GiveTerminalBackNow() {
    if (!ResetArmed) return;
    ResetArmed = 0;
    if (write(STDOUT_FILENO, ResetBytes, ResetLength) < 0) {
        // Nothing more can be done for a terminal that takes nothing.
    }
    if (HaveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
}

void StopWatchingSignals() {
    DisarmTerminalReset();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!Installed[sig]) continue;
        sigaction(sig, &Previous[sig], nullptr);
        Installed[sig] = false;
    }
}

int SignalWakeFd() { return WakePipe[0]; }

SignalsNoted TakeSignals() {
    char drain[64];
    while (WakePipe[0] >= 0 && read(WakePipe[0], drain, sizeof drain) > 0) {
    }
    // A flag is cleared only once seen set, so that a signal arriving
    // meanwhile is never lost.
    auto take = [](volatile sig_atomic_t& flag) {
        if (!flag) return false;
        flag = 0;
        return true;
    };
    SignalsNoted noted;
    noted.End = take(EndNoted);
    noted.Suspend = take(SuspendNoted);
    noted.Resize = take(ResizeNoted);
    return noted;
}

namespace {

// The parent of a process, from /proc/PID/stat ("pid (name) state ppid
// ..."; the name may hold spaces and parentheses); 0 when unknown.
pid_t ParentOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return 0;
    char stat[512];
    const size_t length = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    stat[length] = '\0';
    const char* close = std::strrchr(stat, ')');
    int parent = 0;
    if (close == nullptr || std::sscanf(close + 1, " %*c %d", &parent) != 1) return 0;
    return parent;
}

// A process group is orphaned (POSIX) when no member has a parent in
// another group of the same session: the kernel then discards the stop
// signals, and nobody could continue it. As a shell with job control
// runs it, a parent outside the group but in the session is found up
// the program's own line of parents (a wrapper script may sit between
// the shell and the program, in the same group). Without job control
// (under sh -c, ssh -t, setsid, as a tmux pane's command) there is none.
bool GroupHasAShellOutside() {
    const pid_t group = getpgrp(), session = getsid(0);
    pid_t pid = getpid();
    for (int depth = 0; depth < 64; ++depth) {
        const pid_t parent = depth == 0 ? getppid() : ParentOf(pid);
        if (parent <= 1) return false;
        const pid_t parentGroup = getpgid(parent);
        if (parentGroup < 0) return false;
        if (parentGroup != group) return getsid(parent) == session;
        pid = parent;
    }
    return false;
}

}  // namespace

// SIGTSTP ignored from the start, or an orphaned group: no job control
// here, so nobody could continue a stopped program.
bool JobControlAvailable() { return Installed[SIGTSTP] && GroupHasAShellOutside(); }

void StopAsJobControlDoes() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &standard, &ours);
    // The whole process group, as the terminal would stop it: a shell
    // sees its job stopped even when the program runs under a wrapper.
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}
