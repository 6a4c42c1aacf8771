#!/usr/bin/env python3
"""turns.py [--rounds N] [--spread] COMMAND [COMMAND ...]: whole-process
times of commands run by turns, for ratios that the machine's moods leave
alone.

Each round runs every command once, in an order that rotates from round to
round, all on one CPU chosen at random for the round (this process is
pinned there and the commands inherit it; --spread leaves the placement to
the scheduler, as a command with threads of its own needs). The CPU time of
each run (user and system, from wait4) and its wall time are taken, and
for every command after the first the median over the rounds of its
ratio to the first command's time in the same round is printed: a round's
commands ran under the same conditions, however fast the CPU was then.

Quote commands with arguments as one word each:
  bench/turns.py --rounds 21 \\
    "build-release/tools/cerevane-splash --bench 1 P.jpg" \\
    "djpeg -grayscale -dct int -outfile /dev/null P.jpg"
prints, for the second command against the first; the first command's
place is the reference.
"""
import argparse
import os
import random
import shlex
import statistics
import subprocess
import time


def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0 and os.waitstatus_to_exitcode(status) not in (0, 1):
        raise SystemExit(f"turns.py: {shlex.join(command)} failed ({status})")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--spread", action="store_true", help="let the scheduler place the commands")
    parser.add_argument("commands", nargs="+")
    options = parser.parse_args()
    commands = [shlex.split(c) for c in options.commands]
    if len(commands) < 2:
        parser.error("give the reference command and at least one to compare")
    cpus = sorted(os.sched_getaffinity(0))
    for command in commands:   # warm the page cache
        run(command)
    times = [[] for _ in commands]
    for r in range(options.rounds):
        if not options.spread:
            os.sched_setaffinity(0, {random.choice(cpus)})
        for k in range(len(commands)):
            i = (r + k) % len(commands)
            times[i].append(run(commands[i]))
    os.sched_setaffinity(0, set(cpus))
    reference = times[0]
    print(f"reference: {options.commands[0]}: median CPU {statistics.median(t[0] for t in reference) * 1e3:.1f} ms, "
          f"wall {statistics.median(t[1] for t in reference) * 1e3:.1f} ms")
    for name, mine in zip(options.commands[1:], times[1:]):
        cpu = [a[0] / b[0] for a, b in zip(mine, reference)]
        wall = [a[1] / b[1] for a, b in zip(mine, reference)]
        quartiles = statistics.quantiles(cpu, n=4)
        print(f"{name}: CPU {statistics.median(cpu):.3f}x (quartiles {quartiles[0]:.3f} to {quartiles[2]:.3f}), "
              f"wall {statistics.median(wall):.3f}x of the reference's, "
              f"median CPU {statistics.median(t[0] for t in mine) * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
