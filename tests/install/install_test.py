#!/usr/bin/env python3
"""Tests of Cerevane as installed: `cmake --install` of the build into a
temporary prefix, then the installed commands run as a person runs them,
the program in a private tmux server (tests/e2e/e2e.py's Program).

    install_test.py --cmake CMAKE --build BUILD --project-version V --commands A,B,... TEST
    install_test.py --list
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import e2e  # noqa: E402
from driver import check, main, test  # noqa: E402

PROGRAMS = ("cerevane", "cerevane-window")   # the others are tools


class Installed:
    """The build installed into a temporary prefix, and an empty folder to
    run it in."""

    def __init__(self, args):
        self.args = args

    def __enter__(self):
        self.temporary = tempfile.TemporaryDirectory(prefix="cerevane-install-")
        self.prefix = os.path.join(self.temporary.name, "prefix")
        self.folder = os.path.join(self.temporary.name, "folder")
        os.mkdir(self.folder)
        result = subprocess.run([self.args.cmake, "--install", self.args.build, "--prefix", self.prefix],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        check(result.returncode == 0, f"cmake --install failed:\n{result.stdout}")
        return self

    def __exit__(self, *exc):
        self.temporary.cleanup()
        return False

    def bin(self, command):
        return os.path.join(self.prefix, "bin", command)

    def folder_holds(self):
        return sorted(os.listdir(self.folder))


def brightness(color):
    """0..255 for a colour of capture-pane: an xterm-256 index or RGB."""
    if color is None:
        return 0
    if isinstance(color, tuple):
        return sum(color) // 3
    if color >= 232:
        return 8 + 10 * (color - 232)
    if color >= 16:
        levels = [0, 95, 135, 175, 215, 255]
        c = color - 16
        return (levels[c // 36] + levels[c // 6 % 6] + levels[c % 6]) // 3
    return 255 if color in (7, 15) else 128 if color == 8 else 0


def mean_brightness(screen):
    """Over the cells of the picture: the colour a cell shows most of."""
    cells = [cell for row in screen.cells for cell in row]
    return sum(brightness(bg if ch == " " else fg) for ch, fg, bg in cells) / max(len(cells), 1)


def splash_then_menu_then_x(installed, picture=None):
    """Runs the installed cerevane in the folder; returns the mean
    brightness of the last splash frame before the menu."""
    args = argparse.Namespace(program=installed.bin("cerevane"), picture=None)
    with e2e.Program(args, picture=picture, folder=installed.folder) as p:
        brightest = [None]

        def picture_or_menu(s):
            if s.mentions_menu():
                return True
            if s.lit_cells() > e2e.COLUMNS * e2e.ROWS // 2:
                brightest[0] = mean_brightness(s)
            return False

        p.wait_for("the splash picture, then the menu", picture_or_menu)
        p.at_menu()
        p.choose("x")
        check(p.exit_code() == 0, "exit code is not 0")
        check(p.stderr() == "", f"stderr: {p.stderr()!r}")
        check(brightest[0] is not None, "no picture was seen before the menu")
        return brightest[0]


@test
def installed_program_in_an_empty_folder_shows_the_shipped_picture_and_leaves_nothing(args):
    with Installed(args) as installed:
        # The shipped picture: a dark grey ground behind light letters.
        brightness = splash_then_menu_then_x(installed)
        check(brightness < 100, f"the picture shown is not the shipped one (mean brightness {brightness:.0f})")
        check(installed.folder_holds() == [], f"the folder holds {installed.folder_holds()}")


@test
def installed_program_in_a_folder_with_a_picture_shows_that_picture(args):
    from PIL import Image
    with Installed(args) as installed:
        picture = os.path.join(installed.folder, "kfxdata.qwt")
        Image.new("L", (320, 200), 250).save(picture, "JPEG", quality=90)
        with open(picture, "rb") as f:
            white = f.read()
        brightness = splash_then_menu_then_x(installed, picture=white)
        check(brightness > 200, f"the picture shown is not the folder's white one (mean brightness {brightness:.0f})")
        check(installed.folder_holds() == ["kfxdata.qwt"], f"the folder holds {installed.folder_holds()}")


def run_command(path, arguments, folder):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([path] + arguments, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=e2e.WAIT)


@test
def every_command_answers_help_and_version_and_refuses_anything_else(args):
    """From an empty folder, without a display: the installed commands, and
    the program's executables themselves (as the build tree has them)."""
    with Installed(args) as installed:
        commands = [(name, installed.bin(name)) for name in args.commands.split(",")]
        commands += [(name, os.path.join(installed.prefix, "libexec", "cerevane", name))
                     for name, _ in commands if name in PROGRAMS]
        for name, path in commands:
            cases = [(["--help"], 0), (["--version"], 0), (["--no-such-option"], 2)]
            if name in PROGRAMS:
                cases += [(["-h"], 0), (["kfxdata.qwt"], 2), (["--help", "--version"], 2)]
            if name == "cerevane-window":   # its own options, each once, and with nothing else
                cases += [(["--fit", "--fit"], 2), (["--full-screen", "--help"], 2), (["--fit", "x"], 2)]
            for arguments, code in cases:
                what = f"{os.path.relpath(path, installed.prefix)} {' '.join(arguments)}"
                result = run_command(path, arguments, installed.folder)
                check(result.returncode == code, f"{what}: exit code {result.returncode}, expected {code}; "
                      f"stderr {result.stderr!r}")
                if arguments == ["--version"]:
                    check(result.stdout == f"{name} {args.project_version}\n", f"{what}: {result.stdout!r}")
                elif code == 0:
                    check(result.stdout.startswith(f"usage: {name} "), f"{what}: {result.stdout!r}")
                if code == 0:
                    check(result.stderr == "", f"{what}: stderr {result.stderr!r}")
                else:
                    check(result.stdout == "" and f"usage: {name} " in result.stderr,
                          f"{what}: stdout {result.stdout!r}, stderr {result.stderr!r}")
                    if name in PROGRAMS:
                        check(result.stderr.count("\n") == 1, f"{what}: stderr is not one line: {result.stderr!r}")
                check(installed.folder_holds() == [], f"{what}: the folder holds {installed.folder_holds()}")


def run(function, args):
    function(args)


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--cmake", "--build", "--project-version", "--commands"], run))
