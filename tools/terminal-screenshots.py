#!/usr/bin/env python3
"""terminal-screenshots.py CEREVANE PICTURE OUTPUT-FOLDER

Makes the README's pictures of the program in a terminal: xterm on a
private Xvfb runs the program in tmux, once with TERM=tmux-256color and
once with TERM=xterm (8 colours and bold, as over many ssh links and in
containers). When the splash picture is drawn to its last row, the
program is stopped (SIGSTOP) for the window to be saved.
Writes terminal-256.png and terminal-16.png. Needs xterm, Xvfb, tmux,
xdotool, xwd and ImageMagick's convert (tools/install-deps.sh docs).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FONT, SIZE = "DejaVu Sans Mono", 12


class Terminal:
    def __init__(self, folder, program, term):
        self.folder, self.program, self.term = folder, program, term

    def __enter__(self):
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env = dict(os.environ, DISPLAY=":" + self.xvfb.stdout.readline().strip(),
                        TMUX_TMPDIR=self.folder, LANG="C.UTF-8")
        for name in ("TMUX", "COLORTERM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        conf = os.path.join(self.folder, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\nset -g status off\nset -s escape-time 0\n")
        run = os.path.join(self.folder, "run.sh")
        with open(run, "w") as f:
            # Not the pane's own process: tmux wakes a pane's process that
            # stops.
            f.write(f"#!/bin/sh\ncd '{self.folder}'\necho $$ >pid\nTERM={self.term} '{self.program}'\nexec sleep 60\n")
        os.chmod(run, 0o755)
        self.title = f"cerevane-{self.term}"
        self.xterm = subprocess.Popen(
            ["xterm", "-T", self.title, "-fa", FONT, "-fs", str(SIZE), "-geometry", "80x30", "-bg", "black",
             "-fg", "grey", "+sb", "-b", "0", "-bw", "0", "-e", "tmux", "-L", "shots", "-f", conf, "new-session", run],
            env=self.env, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run(["tmux", "-L", "shots", "kill-server"], env=self.env, stderr=subprocess.DEVNULL)
        self.xterm.kill()
        self.xvfb.kill()
        return False

    def capture(self):
        result = subprocess.run(["tmux", "-L", "shots", "capture-pane", "-p", "-e"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return result.stdout if result.returncode == 0 else ""

    def save(self, output):
        window = subprocess.run(["xdotool", "search", "--sync", "--name", self.title], env=self.env,
                                stdout=subprocess.PIPE, text=True, check=True).stdout.split()[0]
        xwd = subprocess.run(["xwd", "-silent", "-id", window], env=self.env, stdout=subprocess.PIPE, check=True)
        subprocess.run(["convert", "xwd:-", output], input=xwd.stdout, check=True)


def shows_picture(text):
    """Much of the screen holds symbols or coloured ground."""
    symbols = sum(1 for ch in re.sub(r"\x1b\[[0-9;:]*m", "", text) if not ch.isspace())
    return symbols + len(re.findall(r"\x1b\[[0-9;:]*4[0-9]", text)) > 600


def wait_for_whole_picture(terminal):
    """The picture is drawn a row of blocks a frame; once drawn, it stays
    for the quarter-second beep: the first picture that stays 0.1 s."""
    last, since = None, time.monotonic()
    deadline = since + 20
    while time.monotonic() < deadline:
        text = terminal.capture()
        if "Menu:" in text or "Cerevane - by" in text:
            sys.exit("terminal-screenshots.py: the menu came before the picture was seen whole")
        if text != last:
            last, since = text, time.monotonic()
        elif shows_picture(text) and time.monotonic() - since > 0.1:
            return
        time.sleep(0.005)
    sys.exit("terminal-screenshots.py: timed out waiting for the picture")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.splitlines()[0])
    program, picture, out = (os.path.abspath(a) for a in sys.argv[1:])
    for term, name in (("tmux-256color", "terminal-256.png"), ("xterm", "terminal-16.png")):
        with tempfile.TemporaryDirectory(prefix="cerevane-shots-") as folder:
            shutil.copy(picture, os.path.join(folder, "kfxdata.qwt"))
            with Terminal(folder, program, term) as t:
                wait_for_whole_picture(t)
                shell = int(open(os.path.join(folder, "pid")).read())
                pid = int(open(f"/proc/{shell}/task/{shell}/children").read().split()[0])
                os.kill(pid, signal.SIGSTOP)
                time.sleep(0.5)
                t.save(os.path.join(out, name))
                os.kill(pid, signal.SIGCONT)


if __name__ == "__main__":
    main()
