#!/usr/bin/env python3
"""The splash tool built to WebAssembly, run by node, against the native one.

With --second, any other build of the tool (or the same) with its own
arguments takes the place of the WebAssembly one: the native tool with
--threads N against itself on one thread, say.

Each picture is decoded by both tools with --screen and (for frames up to
4096 x 4096) --samples, each in a folder of its own; the exit codes, what
they print and every file they write must be the same byte for byte: the
status, the samples, the screen (and with them what the failing stage
found, and where).

The pictures: the files given, the files in the folders given, those a
program given with --pictures-from writes into its folder, and, with
--export-from, every picture that the given native test programs write
(tests/support/fixture_export.h).
"""
import argparse
import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", required=True, help="the native cerevane-splash")
    parser.add_argument("--node", default="node", help="the node program")
    parser.add_argument("--web-tool", help="cerevane-splash.js of the WebAssembly build")
    parser.add_argument("--second", help="instead of the WebAssembly build under node: this program")
    parser.add_argument("--second-arguments", default="", metavar="ARGUMENTS",
                        help="for the second tool, in front of the others (--second-arguments='--threads 2')")
    parser.add_argument("--pictures-from", nargs=2, action="append", default=[], metavar=("PROGRAM", "FOLDER"),
                        help="runs PROGRAM FOLDER first and compares the pictures in FOLDER")
    parser.add_argument("--export-from", nargs="*", default=[], metavar="TEST_PROGRAM",
                        help="native test programs whose pictures are compared")
    parser.add_argument("--web-environment", action="append", default=[], metavar="NAME=VALUE",
                        help="set for the node runs only (e.g. CEREVANE_SIMD=none: another inverse DCT path)")
    parser.add_argument("--at-least", type=int, default=1, help="fail when fewer pictures were compared")
    parser.add_argument("pictures", nargs="*", help="picture files or folders of them")
    options = parser.parse_args()
    if (options.web_tool is None) == (options.second is None):
        parser.error("one of --web-tool and --second is needed")
    return options


def export_fixtures(programs, directory):
    environment = dict(os.environ, CEREVANE_EXPORT_FIXTURES=directory)
    for program in programs:
        # Only the pictures are wanted here; the programs' own verdicts are
        # the native tests' business.
        subprocess.run([os.path.abspath(program)], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=directory, timeout=600, check=False)


def collect(paths):
    pictures = []
    for path in paths:
        if os.path.isdir(path):
            pictures += sorted(os.path.join(path, name) for name in os.listdir(path)
                               if os.path.isfile(os.path.join(path, name)))
        else:
            pictures.append(path)
    return pictures


# Samples are compared for frames of up to 4096 x 4096: a header that
# claims 32767 x 32767 would write gigabytes of them. Its status and screen
# are still compared.
SAMPLES_LIMIT = 4096 * 4096


def claimed_samples(picture):
    """Width x height of the first SOF0 segment in the file, 0 if none."""
    with open(picture, "rb") as f:
        data = f.read()
    at = data.find(b"\xff\xc0")
    if at < 0 or at + 9 > len(data):
        return 0
    return int.from_bytes(data[at + 5:at + 7], "big") * int.from_bytes(data[at + 7:at + 9], "big")


def run_tool(command, picture, scratch, environment=()):
    """What one run shows: exit code, output, and the files it wrote."""
    os.makedirs(scratch)
    tmp = os.path.join(scratch, "tmp")
    os.mkdir(tmp)
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    samples = ["--samples", "samples.txt"] if claimed_samples(picture) <= SAMPLES_LIMIT else []
    result = subprocess.run(command + samples + ["--screen", "screen.pgm",
                                       os.path.abspath(picture)],
                            cwd=work, env=dict(os.environ, TMPDIR=tmp, **dict(environment)),
                            capture_output=True, timeout=300)
    files = {}
    for name in sorted(os.listdir(work)):
        with open(os.path.join(work, name), "rb") as f:
            files[name] = f.read()
    return {"exit code": result.returncode, "stdout": result.stdout, "stderr": result.stderr,
            "files": files, "left in TMPDIR": sorted(os.listdir(tmp))}


def first_difference(native, web):
    for key in native:
        if key == "files":
            if sorted(native[key]) != sorted(web[key]):
                return f"files written: native {sorted(native[key])}, second {sorted(web[key])}"
            for name, data in native[key].items():
                if data != web[key][name]:
                    at = next(i for i in range(min(len(data), len(web[key][name])) + 1)
                              if i >= len(data) or i >= len(web[key][name]) or data[i] != web[key][name][i])
                    return f"{name} differs from byte {at} (sizes {len(data)} and {len(web[key][name])})"
        elif native[key] != web[key]:
            return f"{key}: native {native[key]!r}, second {web[key]!r}"
    return None


def sample_count(text):
    """Samples in a --samples file: a "W H" line, then H lines of W numbers."""
    return text.count(b" ") + text.count(b"\n") - 2


def compare(picture, options, scratch):
    native = run_tool([os.path.abspath(options.native)], picture, os.path.join(scratch, "native"))
    second = [os.path.abspath(options.second)] if options.second else [options.node, os.path.abspath(options.web_tool)]
    web = run_tool(second + shlex.split(options.second_arguments), picture, os.path.join(scratch, "node"),
                   [setting.split("=", 1) for setting in options.web_environment])
    shutil.rmtree(scratch)
    return first_difference(native, web), native


def main():
    options = parse_arguments()
    with tempfile.TemporaryDirectory(prefix="cerevane-node-agreement-") as top:
        exported = os.path.join(top, "fixtures")
        os.mkdir(exported)
        export_fixtures(options.export_from, exported)
        for program, folder in options.pictures_from:
            os.makedirs(folder, exist_ok=True)
            subprocess.run([program, folder], stdout=subprocess.DEVNULL, timeout=600, check=True)
        pictures = collect(options.pictures + [folder for _, folder in options.pictures_from] +
                           ([exported] if options.export_from else []))
        workers = max(1, min(len(os.sched_getaffinity(0)), 16))
        failures, statuses, samples = [], {}, 0
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            runs = {pool.submit(compare, p, options, os.path.join(top, f"run{i}")): p
                    for i, p in enumerate(pictures)}
            for done in concurrent.futures.as_completed(runs):
                difference, native = done.result()
                if difference:
                    failures.append(f"{os.path.basename(runs[done])}: {difference}")
                status = native["stdout"].split(b":")[0].decode(errors="replace")
                statuses[status] = statuses.get(status, 0) + 1
                samples += sample_count(native["files"].get("samples.txt", b"0 0\n"))
        print(f"{len(pictures)} pictures compared, {samples} samples; "
              + ", ".join(f"{n} x {s or 'no status'}" for s, n in sorted(statuses.items())))
        for failure in sorted(failures)[:20]:
            print("DIFFERENT", failure)
        if failures:
            print(f"{len(failures)} of {len(pictures)} pictures differ")
            return 1
        if len(pictures) < options.at_least:
            print(f"only {len(pictures)} pictures, expected at least {options.at_least}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
