#!/usr/bin/env python3
"""End-to-end tests of the real `cerevane` executable in a terminal.

Each test runs the program in a fresh temporary directory, inside a tmux
server of its own (private socket, private configuration), types at it with
send-keys and reads the terminal with capture-pane. Every wait is bounded
in time and the server is killed at the end, whatever happened.

    e2e.py --program PATH --picture PATH TEST   runs one test
    e2e.py --list                               names the tests
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from driver import Failure, check, main, test  # noqa: E402

# The menu exactly as the program writes it, row by row, with the PC
# colour of each row (1 blue, 2 green, 4 red, 7 light grey).
MENU = [
    (1, "Thank you for using Cerevane - by Tavisham."),
    (1, ""),
    (7, "While in session:"),
    (7, "                 Press the spacebar to get next command."),
    (7, "                 Press the F1 key to exit to menu."),
    (2, "Menu:"),
    (2, "     1 = Out-Create\\Create Process"),
    (2, "     2 = Desire Discovery Process"),
    (2, "     3 = Reality Centering Process"),
    (2, "     4 = Track History Recognition Process"),
    (2, "     5 = Exteriorization Process"),
    (2, "     6 = Interiorization Process"),
    (2, "     7 = Belief System Stripping Process"),
    (2, "     X = Exit"),
]
PROMPT = "Enter menu choice:"
PROMPT_ROW = len(MENU)
# The host's own line on the terminal's bottom row: how to press F1.
WAY_OUT = "F1, or Esc then 1: back to the menu"

# How the terminal host shows the PC colours in a 256-colour terminal
# (tmux-256color): the xterm palette entries closest to the VGA's colours.
XTERM_OF_PC = {0: 16, 1: 19, 2: 34, 3: 37, 4: 124, 5: 127, 6: 130, 7: 248}

COLUMNS, ROWS = 80, 31   # a 30-row screen and the row below it
WAIT = 15.0              # seconds any one expected screen may take to come


# ---------------------------------------------------------------- screens

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_cells(text):
    """capture-pane -e output as rows of (character, foreground,
    background) cells. tmux writes a colour only where it changes, also
    across rows."""
    rows = []
    fg = bg = None
    for line in text.split("\n"):
        cells = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg = bg = None
                    elif p == 39:
                        fg = None
                    elif p == 49:
                        bg = None
                    elif p == 38 and i + 2 < len(params) and params[i + 1] == 5:
                        fg = params[i + 2]
                        i += 2
                    elif p == 38 and i + 4 < len(params) and params[i + 1] == 2:
                        fg = tuple(params[i + 2:i + 5])
                        i += 4
                    elif p == 48 and i + 2 < len(params) and params[i + 1] == 5:
                        bg = params[i + 2]
                        i += 2
                    elif p == 48 and i + 4 < len(params) and params[i + 1] == 2:
                        bg = tuple(params[i + 2:i + 5])
                        i += 4
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    i += 1
                pos = m.end()
                continue
            cells.append((line[pos], fg, bg))
            pos += 1
        rows.append(cells)
    return rows


class Screen:
    """The terminal's cells, with the host's line of the way out (if any)
    taken apart from the program's screen: way_out is its (column, row)."""

    def __init__(self, text, cursor, alternate, cursor_visible):
        self.cells = parse_cells(text)
        self.rows = ["".join(cell[0] for cell in row).rstrip() for row in self.cells]
        self.way_out = None
        written = [i for i, r in enumerate(self.rows) if r]
        if written and self.rows[written[-1]].lstrip() == WAY_OUT:
            row = written[-1]
            self.way_out = (len(self.rows[row]) - len(WAY_OUT), row)
            self.rows[row], self.cells[row] = "", []
        self.cursor = cursor          # (column, row)
        self.cursor_visible = cursor_visible
        self.alternate = alternate    # the program's own (alternate) screen is up

    def row(self, n):
        return self.rows[n] if n < len(self.rows) else ""

    def colors(self, n):
        """Foreground colours of the row's non-blank characters."""
        if n >= len(self.cells):
            return set()
        return {fg for ch, fg, _ in self.cells[n] if not ch.isspace()}

    def lit_cells(self):
        """Cells that show something other than black."""
        black = (None, XTERM_OF_PC[0])
        return sum(1 for row in self.cells for ch, fg, bg in row
                   if bg not in black or (not ch.isspace() and fg not in black))

    def text(self):
        return "\n".join(f"{i:2}|{r}" for i, r in enumerate(self.rows))

    def shows_menu(self, top=0):
        return all(self.row(top + i) == text for i, (_, text) in enumerate(MENU))

    def mentions_menu(self):
        return any("Menu:" in r or PROMPT in r or "Cerevane" in r for r in self.rows)


# ---------------------------------------------------------------- the program in tmux

class Program:
    """The real program run in a pane of a private tmux server.

    By default a small shell script runs it, records its standard error, its
    exit code and the terminal's modes after it (stty -a), and keeps the pane
    open so that the screen it leaves can be read (after="cat": what is typed
    afterwards is kept in a file). folder is the directory it runs in (the
    test's own unless given). term sets TERM for the program only;
    hangup="trap" lets the script live through a hang-up, "ignore" starts the
    program with SIGHUP ignored (as nohup does); environment sets other
    variables for the program; record=True keeps all it writes to the
    terminal, from its first byte (output()). shell=True runs an
    interactive bash instead, at whose prompt the test types. runner is a
    command that runs the program (its arguments before the program's
    path), such as prlimit with a limit; env adds to the environment of
    the tmux server and the pane."""

    def __init__(self, args, picture="shipped", columns=COLUMNS, rows=ROWS, term=None, hangup=None,
                 after="sleep", shell=False, folder=None, environment=None, record=False, runner=(), env=None):
        self.args = args
        self.hangup, self.after, self.shell, self.record = hangup, after, shell, record
        self.environment = dict(environment or {})   # variables set for the program only
        if term:
            self.environment["TERM"] = term
        self.runner, self.extra_env = list(runner), dict(env or {})
        self.dir = tempfile.mkdtemp(prefix="cerevane-e2e-")
        self.folder = folder or self.dir
        self.socket = f"cerevane-e2e-{os.getpid()}"
        self.exit_file = os.path.join(self.dir, "exit-code")
        self.unprivileged = False
        if picture == "shipped":
            shutil.copy(args.picture, os.path.join(self.folder, "kfxdata.qwt"))
        elif picture == "directory":   # a name that cannot be opened as a file
            os.mkdir(os.path.join(self.folder, "kfxdata.qwt"))
        elif picture == "read-only folder":   # no picture, and none can be created
            self.folder = os.path.join(self.dir, "read-only")
            os.mkdir(self.folder, 0o555)
            os.chmod(self.folder, 0o555)
            # root may write anywhere: the program runs as nobody then.
            self.unprivileged = os.geteuid() == 0
            os.chmod(self.dir, 0o711)
        elif picture is not None:
            with open(os.path.join(self.folder, "kfxdata.qwt"), "wb") as f:
                f.write(picture)
        self.columns, self.rows = columns, rows

    # The tmux server and the pane get a clean environment: no hint of an
    # outer terminal (so the pane is a plain tmux-256color terminal) and
    # the socket in the test's own directory.
    def _env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("TMUX", "TMUX_PANE", "COLORTERM", "VTE_VERSION", "TERM_PROGRAM",
                            "TERM_PROGRAM_VERSION", "KITTY_WINDOW_ID", "LC_TERMINAL")}
        env["TERM"] = "xterm-256color"
        env["TMUX_TMPDIR"] = self.dir
        env["LANG"] = "C.UTF-8"
        env.pop("LC_ALL", None)
        env.update(self.extra_env)
        return env

    def tmux(self, *command, check_rc=True):
        result = subprocess.run(["tmux", "-L", self.socket] + list(command), env=self._env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=WAIT)
        if check_rc and result.returncode != 0:
            raise Failure(f"tmux {' '.join(command)}: {result.stderr.strip()}")
        return result.stdout

    def __enter__(self):
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\n"
                    "set -g status off\n"
                    "set -s escape-time 0\n"
                    "set -g history-limit 100\n")
        # The program's exit code goes to a file; the pane stays open so
        # that the screen it leaves behind can be read.
        wrapper = os.path.join(self.dir, "run.sh")
        with open(wrapper, "w") as f:
            f.write(self._script())
        os.chmod(wrapper, 0o755)
        self.tmux("-f", conf, "new-session", "-d", "-s", "cerevane", "-x", str(self.columns),
                  "-y", str(self.rows), "-e", "LANG=C.UTF-8", wrapper)
        if self.record:
            self.record_output()
            open(os.path.join(self.dir, "go"), "w").close()
        return self

    def _script(self):
        d = self.dir
        if self.shell:
            return f"#!/bin/sh\ncd '{d}' || exit 1\nexec bash --norc --noprofile -i\n"
        hangup = {None: "", "trap": "trap 'true' HUP\n", "ignore": "trap '' HUP\n"}[self.hangup]
        term = "".join(f"{name}='{value}'; export {name}\n" for name, value in self.environment.items())
        # cat keeps the pane open, and ends when the terminal goes away.
        rest = f"exec cat >'{d}/after'\n" if self.after == "cat" else "exec cat >/dev/null\n"
        as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " if self.unprivileged else ""
        runner = "".join(f"'{word}' " for word in self.runner)
        # A recorded run starts once the recording has.
        wait = (f"n=0; while [ ! -e '{d}/go' ] && [ $n -lt 1500 ]; do sleep 0.01; n=$((n+1)); done\n"
                if self.record else "")
        return ("#!/bin/sh\n" + wait +
                f"cd '{self.folder}' || exit 1\n" + hangup + term +
                f"stty -g >'{d}/stty-before' 2>&1\n"
                f"{as_nobody}{runner}'{self.args.program}' 2>'{d}/stderr'\n"
                "code=$?\n"
                "trap - HUP\n"
                f"stty -a >'{d}/stty' 2>&1\n"
                f"stty -g >'{d}/stty-after' 2>&1\n"
                f"echo $code >'{self.exit_file}'\n" + rest)

    def __exit__(self, *exc):
        self.tmux("kill-server", check_rc=False)
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    # -- input
    def keys(self, *names):
        self.tmux("send-keys", *names)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def send_bytes(self, *hex_bytes):
        self.tmux("send-keys", "-H", *hex_bytes)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-x", str(columns), "-y", str(rows))

    def paste(self, text):
        """Pastes as a terminal does, in bracketed-paste markers if the
        program asked for them."""
        self.tmux("set-buffer", "-b", "e2e", text)
        self.tmux("paste-buffer", "-p", "-b", "e2e")

    def send_raw(self, data):
        """The bytes at once, as they stand (no paste markers), as a
        terminal sends a fast typist's or a paste program's keys."""
        name = os.path.join(self.dir, "raw")
        with open(name, "wb") as f:
            f.write(data)
        self.tmux("load-buffer", "-b", "raw", name)
        self.tmux("paste-buffer", "-r", "-b", "raw")

    def record_output(self):
        """From now on, what the program writes to the terminal goes to a file."""
        self.tmux("pipe-pane", "-o", "-t", "cerevane", f"cat >>'{self.dir}/output'")

    def output(self):
        with open(os.path.join(self.dir, "output"), "rb") as f:
            return f.read()

    def program_pid(self):
        """The process id of the program: a descendant of the pane's process."""
        pane = int(self.tmux("display-message", "-p", "-t", "cerevane", "#{pane_pid}").strip())
        program = os.path.realpath(self.args.program)
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            parents = {}
            for entry in os.listdir("/proc"):
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (ValueError, OSError, IndexError):
                    continue
            family = {pane}
            for _ in range(4):
                family |= {pid for pid, parent in parents.items() if parent in family}
            for pid in family:
                try:
                    if os.path.realpath(f"/proc/{pid}/exe") == program:
                        return pid
                except OSError:
                    continue
            time.sleep(0.02)
        raise Failure("the program's process was not found")

    # -- output
    def screen(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N")
        info = self.tmux("display-message", "-p", "#{cursor_x} #{cursor_y} #{alternate_on} #{cursor_flag}").split()
        return Screen(text, (int(info[0]), int(info[1])), info[2] == "1", info[3] == "1")

    def wait_for(self, what, condition, timeout=WAIT):
        """Polls the screen until condition(screen) holds."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {what}; the screen:\n{screen.text()}")
            time.sleep(0.02)

    def settle(self, seconds=0.3):
        """Time for keys that should change nothing to have been read."""
        time.sleep(seconds)

    def exit_code(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.exit_file) or os.path.getsize(self.exit_file) == 0:
            if time.monotonic() > deadline:
                try:
                    shown = self.screen().text()
                except Failure:
                    shown = "(the terminal is gone)"
                raise Failure(f"the program did not end; the screen:\n{shown}")
            time.sleep(0.02)
        with open(self.exit_file) as f:
            return int(f.read().strip())

    def stderr(self):
        with open(os.path.join(self.dir, "stderr")) as f:
            return f.read()

    def stty(self):
        """The terminal's modes after the program, as stty -a printed them."""
        with open(os.path.join(self.dir, "stty")) as f:
            return f.read().split()

    def modes_kept(self):
        """The terminal's modes after the program are those before it (stty -g)."""
        with open(os.path.join(self.dir, "stty-before")) as before, \
                open(os.path.join(self.dir, "stty-after")) as after:
            return before.read() == after.read()

    def at_menu(self):
        return self.wait_for("the menu", lambda s: s.shows_menu() and s.row(PROMPT_ROW) == PROMPT
                             and s.cursor == (len(PROMPT), PROMPT_ROW) and s.cursor_visible)

    def choose(self, text):
        self.type(text)
        self.keys("Enter")


def expect_step(screen, lines, pc_color):
    """A process screen: the step's lines from the top in its colour,
    everything else blank, the cursor below the last line and hidden, as
    the PC shows it only while a line is read on this screen."""
    for i, line in enumerate(lines):
        check(screen.row(i) == line.rstrip(), f"row {i}: {screen.row(i)!r}, expected {line!r}")
        check(screen.colors(i) == {XTERM_OF_PC[pc_color]},
              f"row {i} in colours {screen.colors(i)}, expected PC colour {pc_color}")
    blank = [i for i, r in enumerate(screen.rows) if r and i >= len(lines)]
    check(not blank, f"rows {blank} should be blank:\n{screen.text()}")
    check(screen.cursor == (0, len(lines)), f"cursor at {screen.cursor}")
    check(not screen.cursor_visible, "the cursor is shown")


def shows_step(lines):
    return lambda s: all(s.row(i) == l.rstrip() for i, l in enumerate(lines)) and \
        not s.row(len(lines))


# ---------------------------------------------------------------- tests

@test
def splash_picture_then_menu_without_a_key(args):
    with Program(args) as p:
        # The grey picture fills most of the terminal before the menu.
        p.wait_for("the splash picture",
                   lambda s: s.lit_cells() > COLUMNS * ROWS // 2 and not s.mentions_menu())
        p.at_menu()


@test
def menu_is_drawn_as_written(args):
    with Program(args) as p:
        s = p.at_menu()
        for i, (color, text) in enumerate(MENU):
            if text:
                check(s.colors(i) == {XTERM_OF_PC[color]},
                      f"menu row {i} in colours {s.colors(i)}, expected PC colour {color}")
        check(s.colors(PROMPT_ROW) == {XTERM_OF_PC[4]}, "the prompt is not red")
        check(not any(s.rows[PROMPT_ROW + 1:]), "rows below the prompt are not blank")
        check(s.alternate, "the program does not use the terminal's own screen")


PROCESS_CYCLES = [
    ("3", [(3, ["Consider something that IS."]),
           (5, ["Consider something that IS NOT."]),
           (6, ["Consider something that WAS but no longer IS."])]),
    ("6", [(3, ["Pick an object in the room."]),
           (5, ["Close your eyes and get an idea of", "what it would be like to be inside",
                "of that object, then return."])]),
]


@test
def process_steps_cycle_with_space(args):
    for choice, steps in PROCESS_CYCLES:
        with Program(args) as p:
            p.at_menu()
            p.choose(choice)
            # Twice round: the last step leads back to the first.
            for n, (color, lines) in enumerate(steps + steps[:1]):
                s = p.wait_for(f"process {choice} step {n % len(steps) + 1}", shows_step(lines))
                expect_step(s, lines, color)
                if n == 0:
                    # Keys other than the space are read and dropped.
                    p.type("a1")
                    p.keys("Enter", "Escape", "Up", "F2", "BSpace")
                    p.settle()
                    expect_step(p.screen(), lines, color)
                p.keys("Space")


@test
def f1_returns_to_menu_from_a_process(args):
    with Program(args) as p:
        p.at_menu()
        p.choose("1")
        p.wait_for("process 1 step 1", shows_step(["Consider something you can easily",
                                                   "live without and do away with."]))
        p.keys("Space")
        p.wait_for("process 1 step 2", shows_step(["Decide for it to no", "longer exist in your reality."]))
        p.keys("F1")
        p.at_menu()
        # Chosen again, the process starts from its first step.
        p.choose("1")
        s = p.wait_for("process 1 step 1 again", shows_step(["Consider something you can easily",
                                                             "live without and do away with."]))
        expect_step(s, ["Consider something you can easily", "live without and do away with."], 3)
        # And F1 works again after the first return.
        p.keys("F1")
        p.at_menu()


@test
def f1_at_the_prompt_acts_after_enter(args):
    with Program(args) as p:
        p.at_menu()
        p.type("x")
        p.keys("F1")
        p.settle()
        s = p.screen()
        check(s.row(PROMPT_ROW) == PROMPT + "x", f"F1 was echoed or acted on at once: {s.row(PROMPT_ROW)!r}")
        # Enter: the menu again, whatever was typed ("x" included).
        p.keys("Enter")
        p.wait_for("the menu drawn again", lambda s: s.shows_menu() and s.row(PROMPT_ROW) == PROMPT
                   and not s.row(PROMPT_ROW + 1))
        p.settle()
        check(not os.path.exists(p.exit_file), "the program ended")
        p.choose("3")
        p.wait_for("process 3", shows_step(["Consider something that IS."]))


@test
def comma_asks_to_redo_from_start(args):
    with Program(args) as p:
        p.at_menu()
        p.choose("1,2")
        s = p.wait_for("Redo from start", lambda s: s.row(PROMPT_ROW + 3) == PROMPT)
        check(s.row(PROMPT_ROW) == PROMPT + "1,2", f"typed line: {s.row(PROMPT_ROW)!r}")
        check(s.row(PROMPT_ROW + 1) == "", "no empty row before the message")
        check(s.row(PROMPT_ROW + 2) == "Redo from start", f"message: {s.row(PROMPT_ROW + 2)!r}")
        check(s.shows_menu(), "the menu was drawn again")
        check(s.cursor == (len(PROMPT), PROMPT_ROW + 3), f"cursor at {s.cursor}")
        # The new line is read as usual.
        p.choose("2")
        s = p.wait_for("process 2", shows_step(["Consider something", "you WANT to have happen."]))
        expect_step(s, ["Consider something ", "you WANT to have happen."], 3)


@test
def goodbye_ends_with_exit_code_0_and_leaves_the_screen(args):
    for key in ("x", "X"):
        with Program(args) as p:
            p.at_menu()
            p.record_output()
            p.choose(key)
            check(p.exit_code() == 0, "exit code is not 0")
            # Back on the terminal's normal screen, the menu and the
            # goodbye line are still to be read, in their colours.
            s = p.wait_for("the final screen", lambda s: not s.alternate and s.shows_menu()
                           and s.row(PROMPT_ROW + 1) == "Goodbye.")
            check(s.row(PROMPT_ROW) == PROMPT + key, f"prompt row: {s.row(PROMPT_ROW)!r}")
            check(s.colors(PROMPT_ROW + 1) == {XTERM_OF_PC[1]}, "Goodbye. is not blue")
            check(s.colors(0) == {XTERM_OF_PC[1]} and s.colors(5) == {XTERM_OF_PC[2]},
                  "the menu lost its colours")
            check(p.stderr() == "", f"stderr: {p.stderr()!r}")
            check(last_cursor_shape(p.output()) == 0, "the cursor shape was not restored")


@test
def ctrl_c_at_the_prompt_is_a_break_not_a_signal(args):
    with Program(args) as p:
        p.at_menu()
        p.type("12")
        p.keys("C-c")
        s = p.wait_for("the break report", lambda s: s.row(PROMPT_ROW + 1) == "Hit any key to return to system")
        check(s.row(PROMPT_ROW) == PROMPT + "12*Break*", f"prompt row: {s.row(PROMPT_ROW)!r}")
        p.settle()
        check(not os.path.exists(p.exit_file), "the program did not wait for a key")
        p.type("z")
        check(p.exit_code() == 0, "exit code is not 0")
        p.wait_for("the report left on the screen",
                   lambda s: not s.alternate and s.row(PROMPT_ROW + 1) == "Hit any key to return to system")


@test
def typing_at_the_prompt(args):
    """UTF-8 becomes code page 437 (shown as its glyph again), keys and
    escape sequences without a PC meaning are dropped whole, both
    Backspace codes erase, the keypad types, Esc erases the line."""
    with Program(args) as p:
        p.at_menu()

        def prompt_shows(text, timeout=WAIT):
            return p.wait_for(f"prompt with {text!r}", lambda s: s.row(PROMPT_ROW) == PROMPT + text
                              and s.cursor == (len(PROMPT) + len(text), PROMPT_ROW), timeout)

        p.type("é½€░")                  # € has no code page 437 byte
        prompt_shows("é½░")
        p.keys("F11", "C-Up", "S-F1", "M-Left")
        p.send_bytes("1b", "5b", "39", "39", "7e")                 # an unknown CSI sequence
        p.send_bytes("1b", "5d", "30", "3b", "74", "07")           # an OSC string
        p.send_bytes("1b", "50", "71", "1b", "5c")                 # a DCS string
        p.type("ab")
        prompt_shows("é½░ab")
        p.keys("BSpace")                                      # DEL
        prompt_shows("é½░a")
        p.keys("C-h")                                         # BS
        prompt_shows("é½░")
        p.keys("KP7", "KP0", "KP+")                           # the keypad in application mode
        prompt_shows("é½░70+")
        # A lone Esc is told from the start of a sequence, or from the Esc
        # of Esc 1, in half a second, not in the second that ncurses waits
        # by default.
        p.keys("Escape")
        prompt_shows("", timeout=0.9)
        # A byte that is no UTF-8 (Latin-1's é) is refused; the keys after
        # it in the same burst all arrive.
        p.send_bytes("31", "e9", "32", "33", "34")
        prompt_shows("1234")
        p.keys("Escape")
        prompt_shows("", timeout=0.9)
        p.type(" 6 ")
        p.keys("Enter")
        p.wait_for("process 6", shows_step(["Pick an object in the room."]))


@test
def a_process_screen_shows_the_way_out_and_moves_nothing(args):
    """On a process screen the terminal's bottom row says how to press F1:
    quietly on a row of its own below the screen where the terminal has
    rows to spare, and for as long as F1 is trapped; else once, over the
    screen's empty bottom row, up until the next key. The program's text
    stays where it is, and 80x24, too small only for rows that hold
    nothing, gets no note on its size."""
    steps = [["Consider something that IS."], ["Consider something that IS NOT."]]
    for columns, rows in ((80, 24), (80, 30), (100, 40)):
        size = f"{columns}x{rows}"
        spare = rows > 30
        top, left = max(0, (rows - 30) // 2), max(0, (columns - 80) // 2)
        bottom = (left, rows - 1)

        def shows(s, lines):
            return all(s.row(top + i) == (" " * left + text if text else "") for i, text in enumerate(lines)) and \
                not any(s.rows[top + len(lines):]) and not any(s.rows[:top])

        def step(n):
            return lambda s: shows(s, steps[n])

        with Program(args, columns=columns, rows=rows) as p:
            s = p.wait_for(f"{size}: the menu", lambda s: shows(s, [text for _, text in MENU] + [PROMPT]))
            check(s.way_out == (bottom if spare else None), f"{size}: the way out at the menu at {s.way_out}")
            p.choose("3")
            s = p.wait_for(f"{size}: process 3 and the way out", lambda s: step(0)(s) and s.way_out)
            check(s.way_out == bottom, f"{size}: the way out at {s.way_out}, expected {bottom}")
            p.keys("Space")
            s = p.wait_for(f"{size}: the next step", step(1))
            p.settle()
            s = p.screen()
            check(step(1)(s) and s.way_out == (bottom if spare else None),
                  f"{size}: after a key the way out is at {s.way_out}:\n{s.text()}")
            # Back by F1 and in again: the hint was said once for the run.
            p.keys("F1")
            p.wait_for(f"{size}: the menu again", lambda s: shows(s, [text for _, text in MENU] + [PROMPT]))
            p.choose("3")
            p.wait_for(f"{size}: process 3 again", step(0))
            p.settle()
            s = p.screen()
            check(step(0)(s) and s.way_out == (bottom if spare else None),
                  f"{size}: the second time the way out is at {s.way_out}:\n{s.text()}")


@test
def small_terminal_shows_the_cursor_and_says_how_large_it_should_be(args):
    with Program(args, columns=60, rows=10) as p:
        # The bottom row says how large the terminal should be; the 9 rows
        # above it show the part of the screen that ends with the prompt.
        note = "Enlarge the terminal to 80x30 (now 60x10)"
        s = p.wait_for("the part of the menu that holds the prompt, and the note",
                       lambda s: s.row(9) == note and s.row(8) == PROMPT)
        check(s.cursor == (len(PROMPT), 8), f"cursor at {s.cursor}")
        for i in range(8):
            check(s.row(i) == MENU[PROMPT_ROW - 8 + i][1][:60], f"row {i}: {s.row(i)!r}")
        # Said once: the next key (one that does nothing here) takes it away.
        p.keys("Right")
        s = p.wait_for("the note gone", lambda s: s.row(9) == PROMPT and s.cursor == (len(PROMPT), 9))
        for i in range(9):
            check(s.row(i) == MENU[PROMPT_ROW - 9 + i][1][:60], f"row {i}: {s.row(i)!r}")
        p.resize(COLUMNS, ROWS)
        p.at_menu()
        p.resize(50, 6)
        p.wait_for("the prompt and the note after shrinking",
                   lambda s: s.row(4) == PROMPT and s.row(5) == "Enlarge the terminal to 80x30 (now 50x6)")
        # A narrower terminal gets the note in fewer words.
        p.resize(40, 10)
        p.wait_for("the note in 40 columns",
                   lambda s: s.row(8) == PROMPT and s.row(9) == "Enlarge to 80x30 (now 40x10)")
        p.resize(COLUMNS, ROWS)
        p.choose("x")
        check(p.exit_code() == 0, "exit code is not 0")


@test
def missing_picture_ends_with_one_line_on_stderr(args):
    with Program(args, picture=None) as p:
        check(p.exit_code() == 0, "exit code is not 0")
        name = os.path.join(p.dir, "kfxdata.qwt")
        check(os.path.exists(name) and os.path.getsize(name) == 0, "no empty kfxdata.qwt was left")
        s = p.wait_for("the normal screen", lambda s: not s.alternate)
        check(not s.mentions_menu(), f"the menu was shown:\n{s.text()}")
        expected = (f"cerevane: kfxdata.qwt in {os.path.realpath(p.dir)} is empty (created now); "
                    "put the splash picture there\n")
        check(p.stderr() == expected, f"stderr: {p.stderr()!r}")


@test
def picture_not_accepted_ends_with_one_line_on_stderr(args):
    with open(args.picture, "rb") as f:
        shipped = f.read()
    sof0 = shipped.index(b"\xff\xc0")
    remedy = "); re-encode as baseline grey, e.g. cjpeg -grayscale -baseline\n"
    cases = [
        ("a start-of-image marker and garbage", bytes([0xFF, 0xD8, 0x13, 0x37, 0x00, 0xFF, 0x42, 0x99]),
         "is not a picture this program shows (status 2: ", remedy),
        ("not a picture at all", b"hello\n", "is not a picture this program shows (status 1: ", remedy),
        ("a progressive frame", shipped[:sof0 + 1] + b"\xc2" + shipped[sof0 + 2:],
         "is not a picture this program shows (status 4: no SOF0 segment directly after the last DQT "
         f"segment: found SOF2 (progressive) at byte {sof0 + 1}", remedy),
        # Cut inside the scan: drawn as far as it goes, then no end-of-image
        # marker; re-encoding would not bring the rest of the picture back.
        ("the shipped picture cut short", shipped[:len(shipped) * 2 // 3],
         "was drawn, but is not a whole picture (status 8: ", ")\n"),
    ]
    for what, data, words, end in cases:
        with Program(args, picture=data) as p:
            check(p.exit_code() == 0, f"{what}: exit code is not 0")
            s = p.wait_for("the normal screen", lambda s: not s.alternate)
            check(not s.mentions_menu(), f"{what}: the menu was shown:\n{s.text()}")
            line = f"cerevane: kfxdata.qwt in {os.path.realpath(p.dir)} {words}"
            err = p.stderr()
            check(err.startswith(line) and err.endswith(end) and err.count("\n") == 1,
                  f"{what}: stderr: {err!r}, expected one line starting {line!r} and ending {end!r}")


@test
def fatal_report_waits_for_a_key_stays_and_is_said_on_stderr(args):
    """The PC's report on the screen, a key, then the terminal's own screen
    with the report still there, and one line on stderr that says what
    was wrong, and where."""
    report = re.compile(r"Path/File access error in module CRVANE   at address [0-9A-F]{4}:[0-9A-F]{4}$")
    for picture, words in (("directory", "is a directory, not a file"),
                           ("read-only folder", "can neither be opened nor created (Permission denied)")):
        with Program(args, picture=picture) as p:
            def shows_report(s):
                rows = [i for i, r in enumerate(s.rows) if report.match(r)]
                return rows and s.row(rows[0] + 2) == "Hit any key to return to system"
            p.wait_for(f"{picture}: the fatal error report", shows_report)
            p.settle()
            check(not os.path.exists(p.exit_file), f"{picture}: the program did not wait for a key")
            check(p.stderr() == "", f"{picture}: stderr before the key: {p.stderr()!r}")
            p.keys("Enter")
            check(p.exit_code() == 0, f"{picture}: exit code is not 0")
            p.wait_for(f"{picture}: the report left on the normal screen",
                       lambda s: not s.alternate and shows_report(s))
            expected = f"cerevane: kfxdata.qwt in {os.path.realpath(p.folder)} {words}\n"
            check(p.stderr() == expected, f"{picture}: stderr {p.stderr()!r}, expected {expected!r}")


@test
def without_a_terminal_it_says_so(args):
    with tempfile.TemporaryDirectory(prefix="cerevane-e2e-") as d:
        shutil.copy(args.picture, os.path.join(d, "kfxdata.qwt"))
        result = subprocess.run([args.program], cwd=d, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=WAIT)
        check(result.returncode != 0, "exit code 0 without a terminal")
        lines = result.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith("cerevane: "), f"stderr: {result.stderr!r}")
        check(result.stdout == "", f"stdout: {result.stdout!r}")


@test
def an_unusable_terminal_type_says_what_to_do(args):
    """TERM empty (as unset), unknown here, or one that cannot place the
    cursor: one line that says which and what to do, exit code 1."""
    cases = [("", "cerevane: TERM is not set: set it to your terminal's type, e.g. TERM=xterm-256color\n"),
             ("no-such-terminal", "cerevane: the terminal type 'no-such-terminal' is unknown here or cannot show "
                                  "a screen: set TERM to your terminal's type, e.g. TERM=xterm-256color (Debian's "
                                  "ncurses-term knows many more)\n"),
             ("dumb", "cerevane: the terminal type 'dumb' cannot place the cursor\n")]
    for term, words in cases:
        with Program(args, environment={"TERM": term}) as p:
            check(p.exit_code() == 1, f"TERM={term!r}: exit code is not 1")
            check(p.stderr() == words, f"TERM={term!r}: stderr {p.stderr()!r}")


STEP_1_OF_1 = ["Consider something you can easily", "live without and do away with."]


@test
def esc_then_1_stands_for_f1(args):
    """For terminals that keep F1 for their own help: Esc then 1, which is
    also what Alt+1 sends, leaves a process; at the prompt it is an F1 too,
    and the line typed so far stays."""
    with Program(args) as p:
        for esc_1 in (lambda: (p.keys("Escape"), p.type("1")), lambda: p.keys("M-1")):
            p.at_menu()
            p.choose("1")
            p.wait_for("process 1", shows_step(STEP_1_OF_1))
            esc_1()
            p.at_menu()
        p.type("x")
        p.keys("Escape")
        p.type("1")
        p.settle(0.8)
        s = p.screen()
        check(s.row(PROMPT_ROW) == PROMPT + "x", f"prompt row: {s.row(PROMPT_ROW)!r}")
        p.keys("Enter")
        p.wait_for("the menu drawn again", lambda s: s.shows_menu() and s.row(PROMPT_ROW) == PROMPT)
        check(not os.path.exists(p.exit_file), "the program ended")


@test
def ctrl_z_suspends_and_fg_redraws_the_same_screen(args):
    with Program(args, shell=True) as p:
        p.wait_for("the shell", lambda s: any(r.endswith("#") or r.endswith("$") for r in s.rows))
        p.type(f"'{args.program}'")
        p.keys("Enter")
        p.at_menu()
        p.choose("3")
        p.keys("Space")
        step_2 = ["Consider something that IS NOT."]
        p.wait_for("process 3 step 2", shows_step(step_2))
        p.keys("C-z")
        s = p.wait_for("the shell after Ctrl-Z", lambda s: not s.alternate and any("Stopped" in r for r in s.rows))
        p.type("fg")
        p.keys("Enter")
        s = p.wait_for("the same screen again", lambda s: s.alternate and shows_step(step_2)(s))
        expect_step(s, step_2, 5)
        # Keys work as before the stop.
        p.keys("Space")
        p.wait_for("process 3 step 3", shows_step(["Consider something that WAS but no longer IS."]))
        p.keys("F1")
        p.at_menu()
        p.choose("x")
        p.type("echo code=$?")
        p.keys("Enter")
        p.wait_for("the program's end", lambda s: not s.alternate and any(r == "code=0" for r in s.rows))


@test
def ctrl_z_without_job_control_leaves_the_terminal_to_the_program(args):
    """As a tmux pane's command under sh there is no job control, and a
    stop would be discarded: Ctrl-Z rings the bell and the terminal stays
    in the program's modes, so that what follows it at once, 20,000 times
    over, is keys: Ctrl-\\ (else SIGQUIT), Ctrl-S (else the output stops)
    and Ctrl-C (else SIGINT)."""
    step_1 = ["Consider something that IS."]
    for second in (0x1C, 0x13, 0x03):
        with Program(args) as p:
            p.at_menu()
            p.choose("3")
            p.wait_for("process 3", shows_step(step_1))
            p.send_raw(bytes([0x1A, second]) * 20000)
            # A space that comes while the type-ahead buffer is full of the
            # paste is dropped, as the PC drops it: one more each second.
            deadline = time.monotonic() + WAIT
            while shows_step(step_1)(p.screen()):
                check(time.monotonic() < deadline, f"0x{second:02X}: no space arrived after the paste:\n"
                      f"{p.screen().text()}")
                check(not os.path.exists(p.exit_file), f"0x{second:02X}: the program ended")
                p.keys("Space")
                time.sleep(1)
            check(p.screen().row(0).startswith("Consider something that"),
                  f"0x{second:02X}: not the next step of process 3:\n{p.screen().text()}")
            p.keys("F1")
            p.at_menu()
            p.choose("x")
            check(p.exit_code() == 0, f"0x{second:02X}: exit code is not 0")
            check(p.modes_kept(), f"0x{second:02X}: the terminal's modes changed")
    # At the prompt a Ctrl-C after a Ctrl-Z is the break it always is.
    with Program(args) as p:
        p.at_menu()
        p.send_raw(b"\x1a\x03")
        p.wait_for("the break", lambda s: s.row(PROMPT_ROW) == PROMPT + "*Break*"
                   and s.row(PROMPT_ROW + 1) == "Hit any key to return to system")
        p.type("x")
        check(p.exit_code() == 0, "exit code is not 0 after the break")


def address_limits_apply(args):
    """Under a sanitizer, whose shadow memory needs terabytes of address
    space, the program cannot start at all under an address-space limit."""
    result = subprocess.run(["prlimit", f"--as={32 << 20}", args.program], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=WAIT)
    return result.stderr.startswith("cerevane: ")


@test
def under_resource_limits_it_draws_or_ends_with_one_line(args):
    """Where no thread can be made (an address-space limit; a user at the
    process limit) the program still draws and reaches the menu; where even
    the memory to draw is short it ends with one line on stderr. Within 5 s
    either way, and the terminal's modes are as before."""
    # Root is never held to a process limit: the program runs as nobody.
    nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []
    # (what, the runner, whether the program must reach the menu)
    cases = [("a process limit", nobody + ["prlimit", "--nproc=1:1"], True)]
    if address_limits_apply(args):
        cases += [(f"{mib} MiB of address space", ["prlimit", f"--as={mib << 20}"], mib >= 16) for mib in (16, 12, 10)]
    for what, runner, must_draw in cases:
        # The process limit also stops LeakSanitizer's check at the end.
        with Program(args, runner=runner, env={"ASAN_OPTIONS": "detect_leaks=0"}) as p:
            os.chmod(p.dir, 0o755)   # for nobody
            os.chmod(os.path.join(p.dir, "kfxdata.qwt"), 0o644)
            ended = False
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                ended = os.path.exists(p.exit_file) and os.path.getsize(p.exit_file) > 0
                if ended or p.screen().shows_menu():
                    break
                time.sleep(0.05)
            else:
                raise Failure(f"{what}: neither the menu nor the end within 5 s:\n{p.screen().text()}")
            if not ended:
                p.choose("x")
            code = p.exit_code()
            lines = p.stderr().splitlines()
            check(not (ended and must_draw), f"{what}: ended before the menu: {p.stderr()!r}")
            if ended:
                check(len(lines) == 1 and lines[0].startswith("cerevane: "), f"{what}: stderr {p.stderr()!r}")
            else:
                check(code == 0 and not lines, f"{what}: exit code {code}, stderr {p.stderr()!r}")
            check(p.modes_kept(), f"{what}: the terminal's modes changed")


@test
def a_pasted_line_end_runs_no_command(args):
    with Program(args) as p:
        p.at_menu()
        p.paste("3\n")
        p.wait_for("the pasted text", lambda s: s.row(PROMPT_ROW) == PROMPT + "3")
        p.settle()
        check(p.screen().shows_menu(), "the pasted line end ran the command")
        p.keys("Enter")
        p.wait_for("process 3", shows_step(["Consider something that IS."]))


def splash_frame(p):
    """The splash picture as the terminal shows it, drawn in full: the last
    screen before the menu."""
    frames = []
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        s = p.screen()
        if s.mentions_menu():
            break
        if s.lit_cells() > 0:
            frames.append(s)
        time.sleep(0.01)
    check(frames, "no picture was seen before the menu")
    return frames[-1]


@test
def eight_colours_draw_the_splash_in_greys(args):
    """With TERM=xterm (8 colours) the picture is in black and light grey
    (with bold for dark grey and white) and shading symbols only."""
    with Program(args, term="xterm") as p:
        s = splash_frame(p)
        glyphs = {ch for row in s.cells for ch, _, _ in row}
        colors = {c for row in s.cells for _, fg, bg in row for c in (fg, bg)}
        check(glyphs <= set(" \u2591\u2592\u2593\u2588"), f"glyphs {glyphs}")
        check(colors <= {None, 0, 7}, f"colours {colors}")
        check(sum(1 for row in s.cells for ch, _, _ in row if ch != " ") > COLUMNS * ROWS // 2,
              f"too little of the picture:\n{s.text()}")
        p.at_menu()


@test
def text_screen_is_centred_in_a_larger_terminal(args):
    with Program(args, columns=100, rows=40) as p:
        top, left = 5, 10
        s = p.wait_for("the menu in the middle", lambda s: s.row(top + PROMPT_ROW) == " " * left + PROMPT)
        for i, (_, text) in enumerate(MENU):
            check(s.row(top + i) == (" " * left + text if text else ""), f"row {top + i}: {s.row(top + i)!r}")
        check(all(not s.row(i) for i in range(top)), "rows above the screen are not blank")
        check(s.cursor == (left + len(PROMPT), top + PROMPT_ROW), f"cursor at {s.cursor}")


def stray_cells(screen, expected):
    """Rows of `screen` that hold more than the program's text: `expected`
    lists the text of each row from the top, every other row is blank."""
    return [f"{i}: {row!r}" for i, row in enumerate(screen.rows)
            if row != (expected[i] if i < len(expected) else "")]


# What TERM says the terminal has, and what it has not: 8 colours and no
# back-colour erase (screen; with COLORTERM, true colour on top), 256
# colours, no colours at all.
TERMINAL_TYPES = [("screen", {}), ("screen", {"COLORTERM": "truecolor"}), ("screen-256color", {}),
                  ("tmux-256color", {}), ("xterm", {}), ("xterm-256color", {}), ("linux", {}), ("vt100", {})]


@test
def every_terminal_type_shows_the_menu_without_a_trace_of_the_picture(args):
    """However the terminal type has the picture drawn, the menu that
    follows it, and the last screen left after the program, hold the
    program's text and nothing else."""
    menu = [text for _, text in MENU] + [PROMPT]
    for term, environment in TERMINAL_TYPES:
        what = " ".join([f"TERM={term}"] + [f"{k}={v}" for k, v in environment.items()])
        with Program(args, environment=dict(environment, TERM=term)) as p:
            p.at_menu()
            # The menu's first update may still be on its way to the rows
            # below the prompt when the cursor has come to the prompt.
            p.wait_for(f"{what}: the menu and nothing more", lambda s: not stray_cells(s, menu))
            p.choose("x")
            check(p.exit_code() == 0, f"{what}: exit code is not 0")
            final = menu[:-1] + [PROMPT + "x", "Goodbye."]
            s = p.wait_for(f"{what}: the last screen", lambda s: not s.alternate and s.row(PROMPT_ROW + 1))
            check(not stray_cells(s, final), f"{what}: the last screen has more: {stray_cells(s, final)}")


@test
def a_locale_without_utf8_gets_ascii_alone(args):
    """Under LC_ALL=C the program writes no byte above 0x7F from its
    first to its last, the picture in colours or ASCII shades (8
    colours), and the menu reads as written; a character typed in UTF-8
    is no character of this locale and is not typed."""
    for term in ("tmux-256color", "xterm"):
        with Program(args, environment={"LC_ALL": "C", "TERM": term}, record=True) as p:
            splash_frame(p)
            p.at_menu()
            p.type("\u00e9")
            p.type("x")
            p.wait_for(f"TERM={term}: x typed", lambda s: s.row(PROMPT_ROW) == PROMPT + "x")
            p.keys("Enter")
            check(p.exit_code() == 0, f"TERM={term}: exit code is not 0")
            s = p.wait_for(f"TERM={term}: the last screen", lambda s: not s.alternate and s.shows_menu())
            check(s.row(PROMPT_ROW + 1) == "Goodbye.", f"TERM={term}: {s.row(PROMPT_ROW + 1)!r}")
            output = p.output()
            high = [i for i, b in enumerate(output) if b > 0x7F]
            check(not high, f"TERM={term}: {len(high)} bytes above 0x7F, the first at {high[:1]} of "
                            f"{len(output)}: {output[max(0, high[0] - 20):high[0] + 20]!r}" if high else "")


def last_cursor_shape(output):
    shapes = re.findall(rb"\x1b\[([0-9]+) q", output)
    return int(shapes[-1]) if shapes else None


def gives_the_terminal_back(p, what):
    """After the program: the terminal's normal screen, its modes as the
    shell had them, bracketed paste off, the cursor visible and of the
    terminal's own shape."""
    s = p.wait_for(f"{what}: the normal screen", lambda s: not s.alternate)
    modes = p.stty()
    check("icanon" in modes and "echo" in modes and "isig" in modes and "icrnl" in modes,
          f"{what}: terminal modes {' '.join(modes)}")
    check(s.cursor_visible, f"{what}: the cursor is hidden")
    check(last_cursor_shape(p.output()) == 0, f"{what}: the cursor shape was not restored")
    p.paste("after\n")
    deadline = time.monotonic() + WAIT
    after = os.path.join(p.dir, "after")
    while not (os.path.exists(after) and os.path.getsize(after) >= 6) and time.monotonic() < deadline:
        time.sleep(0.02)
    with open(after, "rb") as f:
        check(f.read() == b"after\n", f"{what}: bracketed paste is still on")
    return s


@test
def signals_give_the_terminal_back(args):
    """SIGTERM, SIGHUP or SIGINT from outside ends the program as x does:
    exit code 0, the last screen left. A fatal signal kills it, but the
    terminal is restored first."""
    ending = {"SIGTERM": 15, "SIGHUP": 1, "SIGINT": 2}
    for name, number in list(ending.items()) + [("SIGSEGV", 11), ("SIGABRT", 6)]:
        with Program(args, after="cat") as p:
            p.at_menu()
            p.record_output()
            p.choose("3")
            p.wait_for("process 3", shows_step(["Consider something that IS."]))
            os.kill(p.program_pid(), number)
            code = p.exit_code()
            s = gives_the_terminal_back(p, name)
            if name in ending:
                check(code == 0, f"{name}: exit code {code}")
                check(s.row(0) == "Consider something that IS.", f"{name}: the last screen is gone:\n{s.text()}")
            else:
                check(code != 0, f"{name}: exit code 0")


@test
def hang_up_ends_the_program_through_its_ending(args):
    """When the terminal goes away (its pane killed), the program ends as
    it always ends, at once and with exit code 0, whether it gets SIGHUP
    or was started with SIGHUP ignored and finds the terminal gone."""
    for hangup in ("trap", "ignore"):
        with Program(args, hangup=hangup) as p:
            p.at_menu()
            p.choose("1")
            p.wait_for("process 1", shows_step(STEP_1_OF_1))
            p.tmux("kill-pane", "-t", "cerevane")
            check(p.exit_code(timeout=5) == 0, f"SIGHUP {hangup}: exit code is not 0")


# ---------------------------------------------------------------- driver

def run(function, args):
    check(shutil.which("tmux"), "tmux is not installed")
    function(args)


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--program", "--picture"], run))
