#!/usr/bin/env python3
"""End-to-end tests of the real `cerevane-window` on an X server of its own.

Each test starts a private Xvfb, runs the program in a fresh temporary
directory beside a copy of the splash picture, types at it with xdotool
(XTEST) and reads the window back with xwd. What the window shows is
compared pixel for pixel with the rasteriser's image of the same emulated
screen, which `cerevane-screenshot` makes by running the program on the
headless display with the same keys. Every wait is bounded in time, and
the program and the server are ended at the end, whatever happened.

    window_e2e.py --program PATH --screenshot PATH --picture PATH TEST
    window_e2e.py --list
"""

import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import PIL.Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from driver import Failure, check, main, test  # noqa: E402

WAIT = 15.0            # seconds any one expected screen may take to come
SCREEN = (640, 480)    # the window's screen, before its whole-number scale
TITLE = "^Cerevane$"
ENDED = "Cerevane - ended"   # the title once the program has ended


# ---------------------------------------------------------------- images

class Image:
    """An RGB image as three planes of bytes, row by row."""

    def __init__(self, width, height, red, green, blue):
        self.width, self.height = width, height
        self.planes = (red, green, blue)

    def row(self, plane, y, start, stop, step=1):
        base = y * self.width
        return self.planes[plane][base + start:base + stop:step]


def read_png(path):
    """A PNG file, as the screenshot tool writes it, without its alpha."""
    rgb = PIL.Image.open(path).convert("RGB")
    return Image(rgb.width, rgb.height, *(plane.tobytes() for plane in rgb.split()))


def read_xwd(data):
    """An X window dump of a 24-bit true-colour window (xwd -silent)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height, _, byte_order = fields[:8]
    bits_per_pixel, bytes_per_line, _, red_mask, green_mask, blue_mask = fields[11:17]
    colors = fields[19]
    check(bits_per_pixel == 32 and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF),
          f"unexpected window format: depth {depth}, {bits_per_pixel} bits a pixel")
    start = header_size + colors * 12
    pixels = data[start:start + bytes_per_line * height]
    if bytes_per_line != width * 4:
        pixels = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * 4] for y in range(height))
    # LSBFirst stores a pixel as B G R X, MSBFirst as X R G B.
    r, g, b = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    return Image(width, height, pixels[r::4], pixels[g::4], pixels[b::4])


def black(window, y, start, stop):
    return all(window.row(p, y, start, stop).count(0) == stop - start for p in range(3))


def placement(window, screen):
    """Where the host draws `screen` in the window: every dot a square of
    the largest whole size that fits the 640x480 screen into the window,
    the image in the middle. Returns the dot size, left and top."""
    scale = max(1, min(window.width // SCREEN[0], window.height // SCREEN[1]))
    dot = scale * (SCREEN[0] // screen.width)
    return dot, (window.width - screen.width * dot) // 2, (window.height - screen.height * dot) // 2


def row_shown(window, screen, row, drawn=True):
    """Whether the window shows row `row` of `screen` (or, not `drawn`,
    that row still black) with black beside it."""
    dot, left, top = placement(window, screen)
    right = left + screen.width * dot
    blank = bytes(screen.width)
    for y in range(top + row * dot, top + (row + 1) * dot):
        if not (black(window, y, 0, left) and black(window, y, right, window.width)):
            return False
        for plane in range(3):
            wanted = screen.row(plane, row, 0, screen.width) if drawn else blank
            if any(window.row(plane, y, left + offset, right, dot) != wanted for offset in range(dot)):
                return False
    return True


def shows(window, screen, rows=None):
    """Whether the window shows `screen` as the host draws it, black around
    it. With `rows`, only the screen's first rows are drawn and the rest
    is still black."""
    rows = screen.height if rows is None else rows
    dot, _, top = placement(window, screen)
    bottom = top + screen.height * dot
    if not all(black(window, y, 0, window.width) for y in [*range(top), *range(bottom, window.height)]):
        return False
    return all(row_shown(window, screen, row, row < rows) for row in range(screen.height))


def rows_drawn(window, picture):
    """How many rows of `picture` the window shows drawn, by whole rows of
    blocks with the rest of the 320x200 screen still black; None when it
    shows something else."""
    for rows in range(8, picture.height + 1, 8):
        last_drawn = row_shown(window, picture, rows - 1)
        next_black = rows == picture.height or row_shown(window, picture, rows, drawn=False)
        if last_drawn and next_black:
            return rows if shows(window, picture, rows) else None
    return None


# ---------------------------------------------------------------- X server

class Session:
    """A private Xvfb, the program in a temporary directory, and the tools
    that drive them."""

    def __init__(self, args, screen="1280x1024", picture=True):
        self.args = args
        self.screen = screen
        self.directory = tempfile.mkdtemp(prefix="cerevane-window-e2e.")
        if picture:
            shutil.copy(args.picture, os.path.join(self.directory, "kfxdata.qwt"))
        self.server = None
        self.program = None
        self.window = None
        self.references = {}

    def __enter__(self):
        read, write = os.pipe()
        self.server_log = open(os.path.join(self.directory, "Xvfb.log"), "w+")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.screen + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=self.server_log)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number.isdigit():
            self.__exit__()
            raise Failure("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.server.poll() is None:
            self.server.terminate()   # lets it remove its lock and socket
            try:
                self.server.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server_log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def server_messages(self):
        self.server_log.seek(0)
        return self.server_log.read().strip()

    def environment(self):
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        return env

    def start(self, *arguments, **environment):
        self.stderr_text = None
        self.program = subprocess.Popen([self.args.program, *arguments], cwd=self.directory,
                                        env=dict(self.environment(), **environment),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

    def tool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment(), capture_output=True,
                              text=True, timeout=WAIT)

    def find_window(self, title=TITLE):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            found = self.tool("search", "--name", title).stdout.split()
            if found:
                self.window = found[0]
                # xwd reads only what lies on the screen: room to grow.
                self.tool("windowmove", "--sync", self.window, "0", "0")
                self.tool("windowfocus", "--sync", self.window)
                return
            check(self.program.poll() is None,
                  f"the program ended at once: {self.errors()} (Xvfb {self.display}: {self.server_messages()})")
            time.sleep(0.01)
        raise Failure("no window titled Cerevane appeared")

    def capture(self):
        dump = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.environment(),
                              capture_output=True, timeout=WAIT)
        return read_xwd(dump.stdout) if dump.returncode == 0 else None

    def reference(self, keys="", splash=False):
        """The rasteriser's image of the screen after `keys`."""
        name = (keys, splash)
        if name not in self.references:
            path = os.path.join(self.directory, f"reference{len(self.references)}.png")
            command = [self.args.screenshot, "--keys", keys] + (["--splash"] if splash else []) + [path]
            subprocess.run(command, cwd=self.directory, check=True, timeout=WAIT)
            self.references[name] = read_png(path)
        return self.references[name]

    def wait_for(self, screen, what, watch=None):
        """Captures the window until it shows `screen`; `watch` sees every
        capture on the way."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            window = self.capture()
            if window and watch:
                watch(window)
            if window and shows(window, screen):
                return
            check(self.program.poll() is None, f"the program ended before {what}: {self.errors()}")
        raise Failure(f"the window never showed {what}")

    def keys(self, *keys):
        for key in keys:
            self.tool("key", key)

    def type(self, text):
        self.tool("type", "--delay", "20", text)

    def wait_for_exit(self, what):
        try:
            code = self.program.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end after {what}")
        check(code == 0, f"exit code {code} after {what}: {self.errors()}")

    def stderr(self):
        """What the program wrote on stderr, once it has ended."""
        if self.stderr_text is None:
            self.stderr_text = self.program.stderr.read().decode(errors="replace")
        return self.stderr_text

    def errors(self):
        if self.program.poll() is None:
            return "(still running)"
        return self.stderr().strip() or "(nothing on stderr)"

    def title(self):
        return self.tool("getwindowname", self.window).stdout.strip()

    def wait_for_title(self, wanted, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while self.title() != wanted:
            check(time.monotonic() < deadline, f"the title is {self.title()!r} and not {wanted!r} {what}")
            time.sleep(0.05)

    def dismiss_end(self, what):
        """The program has ended: its last screen is in the window until a key."""
        self.wait_for_title(ENDED, f"after {what}")
        self.keys("space")
        self.wait_for_exit(f"a key after {what}")

    def close_window(self):
        """What a window manager does for the close button."""
        with XConnection(self.display) as x:
            x.ask_to_close(int(self.window))


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XConnection:
    """A connection of our own to the X server: to do what a window
    manager does, and read what it would read."""

    def __init__(self, display):
        self.xlib = xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.POINTER(XEvent)]
        xlib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                            ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = xlib.XOpenDisplay(display.encode())
        check(self.connection, f"cannot connect to {display}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.xlib.XCloseDisplay(self.connection)

    def atom(self, name):
        return self.xlib.XInternAtom(self.connection, name.encode(), 0)

    def property(self, window, name, kind):
        """The 32-bit values of a property of type `kind` (6: CARDINAL);
        [] when the window has none."""
        got, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ulong)()
        self.xlib.XGetWindowProperty(self.connection, window, self.atom(name), 0, 1 << 20, 0, kind,
                                     ctypes.byref(got), ctypes.byref(size), ctypes.byref(count),
                                     ctypes.byref(left), ctypes.byref(data))
        if not data:
            return []
        values = [data[i] & 0xFFFFFFFF for i in range(count.value)]   # format 32 arrives as longs
        self.xlib.XFree(data)
        return values

    def ask_to_close(self, window):
        """What a window manager does for the close button: WM_DELETE_WINDOW
        (ICCCM 4.2.8.1)."""
        event = XEvent()
        event.xclient.type = 33   # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        self.xlib.XSendEvent(self.connection, window, 0, 0, ctypes.byref(event))
        self.xlib.XFlush(self.connection)


# ---------------------------------------------------------------- tests

@test
def splash_then_menu(s):
    """It opens its window, draws the splash picture row of blocks by row
    of blocks, then shows the menu exactly as the rasteriser draws it."""
    picture = s.reference(splash=True)
    menu = s.reference()
    seen = set()

    def watch(window):
        rows = rows_drawn(window, picture)
        if rows:
            seen.add(rows)

    s.start()
    s.find_window()
    s.wait_for(menu, "the menu", watch=watch)
    check(seen, "the splash picture was never seen on the way to the menu")
    partial = sorted(rows for rows in seen if rows < picture.height)
    check(len(partial) >= 2, f"the splash picture was not seen growing: rows drawn {sorted(seen)}")


@test
def keys_start_a_process_f1_returns_x_ends(s):
    """Typed keys reach the program: 3 and Enter start process 3 (Alt+Enter
    between them toggles full screen and types nothing), the space bar
    shows its next screen, F1 returns to the menu, x and Enter end the
    program with exit code 0."""
    s.start()
    s.find_window()
    s.wait_for(s.reference(), "the menu")
    s.type("3")
    s.keys("alt+Return", "alt+Return")   # into full screen and out again
    # Without a window manager nothing gives the window its size back;
    # the test does, as one would.
    s.tool("windowsize", "--sync", s.window, "1280", "1000")
    s.wait_for(s.reference("3"), "the menu with 3 typed")
    s.keys("Return")
    s.wait_for(s.reference("3{Enter}"), "the first screen of process 3")
    s.keys("space")
    s.wait_for(s.reference("3{Enter} "), "the second screen of process 3")
    s.keys("F1")
    s.wait_for(s.reference(), "the menu after F1")
    s.type("x")
    s.keys("Return")
    s.dismiss_end("x at the menu")


@test
def the_end_stays_in_view_until_a_key(s):
    """After x and Enter the program has ended, but its window stays with
    "Goodbye." under the menu and a title that says so; a key closes it,
    and the exit code is 0."""
    s.start()
    s.find_window()
    s.wait_for(s.reference(), "the menu")
    s.type("x")
    s.keys("Return")
    goodbye = s.reference("x{Enter}")
    s.wait_for(goodbye, "Goodbye.")
    s.wait_for_title(ENDED, "after x and Enter")
    time.sleep(1)
    check(s.program.poll() is None, f"the window went at the end: {s.errors()}")
    window = s.capture()
    check(window and shows(window, goodbye), "the last screen is no longer shown a second after the end")
    check(s.title() == ENDED, f"title {s.title()!r}")
    s.keys("shift")   # a modifier alone is no key
    time.sleep(0.3)
    check(s.program.poll() is None, "Shift alone closed the window")
    s.keys("a")
    s.wait_for_exit("a key at the end")


@test
def an_early_end_shows_its_line_in_the_window(s):
    """Without its picture the program ends at once; the window stays,
    with the line said on stderr written on its text screen (the words
    wrapped at 80 columns, from the second row, where the cursor was)."""
    empty = os.path.join(s.directory, "kfxdata.qwt")
    s.start()
    s.find_window(f"^{ENDED}$")
    line = (f"cerevane-window: kfxdata.qwt in {os.path.realpath(s.directory)} is empty (created now); "
            "put the splash picture there")
    rows, words = [""], line.split(" ")
    for word in words:
        rows[-1:] = [rows[-1] + " " + word] if rows[-1] and len(rows[-1]) + 1 + len(word) <= 80 else \
            ([rows[-1]] if rows[-1] else []) + [word]

    def shows_line(window):
        # The 640x400 text screen at 2x in the middle of 1280x960: each
        # cell of 16x32 pixels lit where the line has a character, black
        # elsewhere.
        if not window:
            return False
        top = (window.height - 800) // 2
        for r in range(25):
            text = rows[r - 1] if 1 <= r <= len(rows) else ""
            for c in range(80):
                cell = [window.row(0, top + 32 * r + y, 16 * c, 16 * c + 16) for y in range(32)]
                lit = any(any(b) for b in cell)
                wanted = c < len(text) and text[c] != " "
                if lit != wanted:
                    return False
        return True

    deadline = time.monotonic() + WAIT
    while not shows_line(s.capture()):
        check(time.monotonic() < deadline, f"the window never showed the line {line!r} as rows {rows}")
        time.sleep(0.05)
    check(s.program.poll() is None, "the window went at the end")
    check(os.path.getsize(empty) == 0, "no empty picture file was left")
    s.keys("Return")
    s.wait_for_exit("a key after the early end")
    check(s.stderr() == line + "\n", f"stderr {s.stderr()!r}")


@test
def ctrl_pause_breaks_the_menu_prompt(s):
    """Ctrl+Pause is the PC's Ctrl-Break: at the menu prompt it ends the
    program with "*Break*" after a key."""
    s.start()
    s.find_window()
    s.wait_for(s.reference(), "the menu")
    s.keys("ctrl+Pause")
    s.wait_for(s.reference("{Ctrl-Break}"), "*Break* and the request for a key")
    s.keys("k")
    s.dismiss_end("a key after *Break*")


@test
def a_resized_window_keeps_whole_dots_in_its_middle(s):
    """However the window is sized, the screen keeps 4:3 with square dots
    of a whole size, in the window's middle."""
    s.start()
    s.find_window()
    menu = s.reference()
    s.wait_for(menu, "the menu")
    for width, height in ((1000, 700), (1280, 1010)):
        s.tool("windowsize", "--sync", s.window, str(width), str(height))
        s.wait_for(menu, f"the menu in a {width}x{height} window")


def fitted(window, screen):
    """Whether the window shows `screen` in fit mode: the 640x480 screen
    as large as the window holds it at 4:3 (its dots first made a whole
    number of pixels, then one linear step), black beside it. Each
    window pixel lies between the colours of the dots around its centre,
    and is the dot's own colour where its centre is inside one."""
    width, height = window.width, window.width * 3 // 4
    if height > window.height:
        width, height = window.height * 4 // 3, window.height
    left, top = (window.width - width) // 2, (window.height - height) // 2
    whole = max(1, width // SCREEN[0])
    dot = whole * SCREEN[0] // screen.width

    def axis(dots, size):
        pixels, spans = dots * dot, []
        for i in range(size):
            at = min(max((i + 0.5) * pixels / size - 0.5, 0), pixels - 1)
            first = int(at)
            spans.append((first // dot, min(first + 1, pixels - 1) // dot))
        return spans

    across, down = axis(screen.width, width), axis(screen.height, height)
    for y in range(window.height):
        inside = top <= y < top + height
        if not black(window, y, 0, left if inside else window.width) or not black(window, y, left + width, window.width):
            return False
        if not inside:
            continue
        y0, y1 = down[y - top]
        for plane in range(3):
            got = window.row(plane, y, left, left + width)
            upper, lower = screen.row(plane, y0, 0, screen.width), screen.row(plane, y1, 0, screen.width)
            for x, (x0, x1) in enumerate(across):
                near = (upper[x0], upper[x1], lower[x0], lower[x1])
                if not min(near) <= got[x] <= max(near):
                    return False
    return True


@test
def fit_mode_fills_a_resized_window_sharply(s):
    """Shift+F11 switches to fit mode: a 1000x700 window is filled to its
    height at 4:3 (933x700), where whole-number scaling leaves 640x480;
    Shift+F11 again brings whole-number scaling back."""
    s.start()
    s.find_window()
    menu = s.reference()
    s.wait_for(menu, "the menu")
    s.tool("windowsize", "--sync", s.window, "1000", "700")
    s.wait_for(menu, "the menu at 1x in a 1000x700 window")
    s.keys("shift+F11")
    deadline = time.monotonic() + WAIT
    while True:
        window = s.capture()
        if window and (window.width, window.height) == (1000, 700) and fitted(window, menu):
            break
        check(time.monotonic() < deadline, "the menu never filled the window's height in fit mode")
        time.sleep(0.05)
    # What changes is drawn fitted too: a typed character (its cell
    # alone), then a whole new screen.
    for keys, what in (("3", "the menu with 3 typed"), ("3{Enter}", "process 3")):
        if keys == "3":
            s.type("3")
        else:
            s.keys("Return")
        deadline = time.monotonic() + WAIT
        while not fitted(s.capture(), s.reference(keys)):
            check(time.monotonic() < deadline, f"{what} never showed in fit mode")
            time.sleep(0.05)
    step = s.reference("3{Enter}")
    s.keys("shift+F11")
    s.wait_for(step, "process 3 at 1x again")


@test
def fit_mode_from_the_command_line(s):
    """--fit starts in fit mode: a 1000x700 window is filled to its height
    at once. (Full screen, --full-screen, takes a window manager, which
    the private X server has not.)"""
    s.start("--fit")
    s.find_window()
    menu = s.reference()
    s.wait_for(menu, "the menu")   # 1280x960: twice the size, fit or not
    s.tool("windowsize", "--sync", s.window, "1000", "700")
    deadline = time.monotonic() + WAIT
    while not fitted(s.capture(), menu):
        check(time.monotonic() < deadline, "the menu never filled the 1000x700 window in fit mode")
        time.sleep(0.05)


@test
def the_window_has_the_desktop_entrys_icon(s):
    s.start()
    s.find_window()
    with XConnection(s.display) as x:
        icon = x.property(int(s.window), "_NET_WM_ICON", 6)   # width, height, then ARGB values
    check(len(icon) > 2, "the window has no _NET_WM_ICON")
    width, height, argb = icon[0], icon[1], icon[2:2 + icon[0] * icon[1]]
    png = PIL.Image.open(os.path.join(os.path.dirname(os.path.abspath(s.args.picture)), "data", "icons", "hicolor",
                                      f"{width}x{height}", "apps", "cerevane.png")).convert("RGBA")
    wanted = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in png.getdata()]
    check(argb == wanted, f"the {width}x{height} icon is not the desktop entry's")


@test
def f12_saves_the_screen_in_the_pictures_folder(s):
    """F12 writes the emulated screen as a PNG, named by date and time,
    into the pictures folder that xdg-user-dirs names (else the home
    folder), the same image as cerevane-screenshot's, and the title says
    where for a few seconds."""
    home = os.path.join(s.directory, "home")
    pictures = os.path.join(home, "My Pictures")
    os.makedirs(pictures)
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/My Pictures"\n')
    s.start(HOME=home, XDG_CONFIG_HOME="")
    s.find_window()
    s.type("3")
    s.keys("Return")
    step = s.reference("3{Enter}")
    s.wait_for(step, "process 3")
    s.keys("F12")
    deadline = time.monotonic() + WAIT
    while not os.listdir(pictures) or not s.title().startswith("Cerevane - saved "):
        check(time.monotonic() < deadline, f"no screenshot in {pictures}; title {s.title()!r}")
        time.sleep(0.05)
    saved = os.listdir(pictures)
    check(len(saved) == 1 and re.fullmatch(r"cerevane-\d{4}-\d\d-\d\d-\d{6}\.png", saved[0]), f"saved {saved}")
    path = os.path.join(pictures, saved[0])
    check(s.title() == f"Cerevane - saved {path}", f"title {s.title()!r}")
    shot = read_png(path)
    check((shot.width, shot.height, shot.planes) == (step.width, step.height, step.planes),
          "the screenshot differs from cerevane-screenshot's image")
    s.wait_for_title("Cerevane", "a few seconds after the screenshot", timeout=10)
    check(sorted(os.listdir(home)) == [".config", "My Pictures"], f"more in the home folder: {os.listdir(home)}")


@test
def it_opens_at_twice_the_size_where_the_desktop_has_room(s):
    s.start()
    s.find_window()
    menu = s.reference()
    s.wait_for(menu, "the menu")
    window = s.capture()
    check((window.width, window.height) == (1280, 960), f"opened at {window.width}x{window.height}")
    with Session(s.args, screen="1024x768") as small:
        small.start()
        small.find_window()
        small.wait_for(menu, "the menu on a 1024x768 screen")
        window = small.capture()
        check((window.width, window.height) == (640, 480), f"opened at {window.width}x{window.height} on 1024x768")


def square_wave_runs(samples):
    """The tones in 16-bit samples: for each run of sound between
    silences, its number of cycles and whether it is one square wave (two
    levels, equal half periods)."""
    tones, start = [], None
    for i, value in enumerate(samples + [0]):
        if value and start is None:
            start = i
        elif not value and start is not None:
            tone = samples[start:i]
            edges = [j for j in range(1, len(tone)) if tone[j] != tone[j - 1]]
            halves = {b - a for a, b in zip(edges, edges[1:])}
            tones.append((round(len(tone) / (2 * (edges[0] if edges else len(tone)))),
                          len(set(tone)) == 2 and len(halves) <= 1))
            start = None
    return tones


@test
def each_beep_of_the_splash_is_the_speakers_tone(s):
    """The splash picture beeps before and after it is drawn: each beep a
    square wave of 800 Hz for a quarter second, so 200 cycles, whatever
    rate the sound output runs at. SDL's disk driver records the output,
    in the 16-bit samples the host asks for."""
    recording = os.path.join(s.directory, "sound.raw")
    s.start(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=recording)
    s.find_window()
    s.wait_for(s.reference(), "the menu")
    s.type("x")
    s.keys("Return")
    s.dismiss_end("x at the menu")
    with open(recording, "rb") as f:
        data = f.read()
    samples = list(struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2]))
    check(square_wave_runs(samples) == [(200, True), (200, True)],
          f"tones (cycles, square): {square_wave_runs(samples)}")


@test
def closing_the_window_ends_with_exit_code_zero(s):
    s.start()
    s.find_window()
    s.wait_for(s.reference(), "the menu")
    s.close_window()
    s.wait_for_exit("the window was closed")


@test
def closing_the_window_during_the_splash_ends_with_exit_code_zero(s):
    s.start()
    s.find_window()
    s.close_window()
    s.wait_for_exit("the window was closed during the splash")


@test
def without_a_display_it_says_so_in_one_line(s):
    """No display at all, or one that is not there: one line that names
    the program and the display it tried."""
    for display, words in ((None, "cerevane-window: no display to open a window on (neither DISPLAY nor "
                                  "WAYLAND_DISPLAY is set)"),
                           (":99", "cerevane-window: cannot open display ':99' (")):
        env = s.environment()
        del env["DISPLAY"]
        if display:
            env["DISPLAY"] = display
        run = subprocess.run([s.args.program], cwd=s.directory, env=env, capture_output=True, text=True,
                             timeout=WAIT)
        check(run.returncode != 0, f"exit code 0 with DISPLAY={display}")
        lines = run.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith(words), f"DISPLAY={display}: stderr: {run.stderr!r}")


def run(function, args):
    with Session(args, picture=function is not an_early_end_shows_its_line_in_the_window) as session:
        function(session)


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--program", "--screenshot", "--picture"], run))
