#!/usr/bin/env python3
"""How much CPU `cerevane-window` takes while it waits for a key: at the
menu prompt (the cursor blinks) and on a process screen (nothing moves).

    window_idle.py --program PATH --screenshot PATH --picture PATH
                   [--seconds S] [--runs N] [--fit]

Runs the program on a private Xvfb (as tests/window/window_e2e.py does),
brings it to each screen, and reads its user and system time from /proc
over S seconds, N times; prints the median share of one core. With
--fit, in fit mode in a 1000x700 window (the cursor's blink scaled).
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
from window_e2e import Session  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS   # utime, stime


def share(pid, seconds):
    before, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fit", action="store_true")
    args = parser.parse_args()
    menu, process = [], []
    with Session(args) as s:
        s.start(*(["--fit"] if args.fit else []))
        s.find_window()
        if args.fit:
            s.tool("windowsize", "--sync", s.window, "1000", "700")
            time.sleep(1)
        else:
            s.wait_for(s.reference(), "the menu")
        for _ in range(args.runs):
            menu.append(share(s.program.pid, args.seconds))
        s.type("3")
        s.keys("Return")
        if args.fit:
            time.sleep(1)
        else:
            s.wait_for(s.reference("3{Enter}"), "the first screen of process 3")
        for _ in range(args.runs):
            process.append(share(s.program.pid, args.seconds))
    for name, shares in (("menu prompt, cursor blinking", menu), ("process screen", process)):
        print(f"{name}: median {100 * statistics.median(shares):.2f}% of a core "
              f"({args.runs} runs of {args.seconds:g} s: {', '.join(f'{100 * x:.2f}' for x in shares)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
