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

    def __init__(self, args, screen="1280x1024"):
        self.args = args
        self.screen = screen
        self.directory = tempfile.mkdtemp(prefix="cerevane-window-e2e.")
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

    def start(self, **environment):
        self.program = subprocess.Popen([self.args.program], cwd=self.directory,
                                        env=dict(self.environment(), **environment),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

    def tool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment(), capture_output=True,
                              text=True, timeout=WAIT)

    def find_window(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            found = self.tool("search", "--name", TITLE).stdout.split()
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

    def errors(self):
        if self.program.poll() is None:
            return "(still running)"
        return self.program.stderr.read().decode(errors="replace").strip() or "(nothing on stderr)"

    def close_window(self):
        """What a window manager does for the close button: the window is
        asked to close (WM_DELETE_WINDOW, ICCCM 4.2.8.1)."""
        send_delete_window(self.display, int(self.window))


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, window):
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    check(connection, f"cannot connect to {display}")
    event = XEvent()
    event.xclient.type = 33   # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(connection)
    xlib.XCloseDisplay(connection)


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
    s.wait_for_exit("x at the menu")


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
    s.wait_for_exit("a key after *Break*")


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
    s.wait_for_exit("x at the menu")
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
    env = s.environment()
    del env["DISPLAY"]
    run = subprocess.run([s.args.program], cwd=s.directory, env=env, capture_output=True, text=True,
                         timeout=WAIT)
    check(run.returncode != 0, "exit code 0 without a display")
    lines = run.stderr.splitlines()
    check(len(lines) == 1 and "no display" in lines[0], f"stderr: {run.stderr!r}")


def run(function, args):
    with Session(args) as session:
        function(session)


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--program", "--screenshot", "--picture"], run))
