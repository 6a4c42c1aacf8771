#!/usr/bin/env python3
"""check_packages.py BUILD-DEB: checks the Debian packages that
tools/make-deb.sh built into BUILD-DEB.

- lintian reports no error and no warning;
- each package holds exactly the files it should, at the version of
  CMake's project(VERSION), and cerevane needs no SDL2;
- desktop-file-validate, appstreamcli validate and mandoc -T lint accept
  the desktop entry, the metainfo and every man page;
- every executable in them gives that version.
Prints what is wrong, exit code 1; 0 when all holds.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

TOOLS = ["cerevane-make-splash", "cerevane-screenshot", "cerevane-splash"]
ICONS = [f"usr/share/icons/hicolor/{n}x{n}/apps/cerevane.png" for n in (16, 24, 32, 48, 64, 128, 256)]
EXPECTED = {
    "cerevane": {"usr/bin/cerevane", "usr/libexec/cerevane/cerevane", "usr/share/cerevane/kfxdata.qwt",
                 "usr/share/doc/cerevane/changelog.gz", "usr/share/doc/cerevane/copyright",
                 "usr/share/man/man1/cerevane.1.gz"}
                | {f"usr/bin/{tool}" for tool in TOOLS}
                | {f"usr/share/man/man1/{tool}.1.gz" for tool in TOOLS},
    "cerevane-window": {"usr/bin/cerevane-window", "usr/libexec/cerevane/cerevane-window",
                        "usr/share/applications/io.github.cerevane.cerevane.desktop",
                        "usr/share/metainfo/io.github.cerevane.cerevane.metainfo.xml",
                        "usr/share/icons/hicolor/scalable/apps/cerevane.svg",
                        "usr/share/doc/cerevane-window/changelog.gz", "usr/share/doc/cerevane-window/copyright",
                        "usr/share/man/man1/cerevane-window.1.gz"}
                       | set(ICONS),
}
EXECUTABLES = ["usr/libexec/cerevane/cerevane", "usr/libexec/cerevane/cerevane-window"] + \
              [f"usr/bin/{tool}" for tool in TOOLS]

problems = []


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt")) as f:
        return re.search(r"project\(cerevane VERSION ([0-9.]+)", f.read()).group(1)


def check_package(deb, name, version, root):
    fields = run("dpkg-deb", "--field", deb, "Version", "Depends").stdout
    if f"Version: {version}\n" not in fields:
        problems.append(f"{name}: not at version {version}:\n{fields}")
    if name == "cerevane" and "sdl" in fields.lower():
        problems.append(f"cerevane needs SDL2:\n{fields}")
    if name == "cerevane-window" and f"cerevane (= {version})" not in fields:
        problems.append(f"cerevane-window does not need this very cerevane:\n{fields}")
    listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
    # Directories end in '/'; a link is "name -> target".
    files = {line.split(None, 5)[5].split(" -> ")[0].lstrip("./") for line in listing if not line.endswith("/")}
    if files != EXPECTED[name]:
        problems.append(f"{name}: unexpected files {sorted(files - EXPECTED[name])}, "
                        f"missing {sorted(EXPECTED[name] - files)}")
    subprocess.run(["dpkg-deb", "--extract", deb, root], check=True)


def check_files(root, version):
    for desktop in glob.glob(f"{root}/usr/share/applications/*.desktop"):
        result = run("desktop-file-validate", desktop)
        if result.returncode != 0 or result.stdout:
            problems.append(f"desktop-file-validate {os.path.basename(desktop)}:\n{result.stdout}")
    for metainfo in glob.glob(f"{root}/usr/share/metainfo/*.xml"):
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        if result.returncode != 0:
            problems.append(f"appstreamcli validate {os.path.basename(metainfo)}:\n{result.stdout}")
    pages = glob.glob(f"{root}/usr/share/man/man1/*.1.gz")
    if len(pages) != len(EXECUTABLES):
        problems.append(f"{len(pages)} man pages for {len(EXECUTABLES)} executables")
    for page in pages:
        result = run("mandoc", "-T", "lint", page)
        if result.returncode != 0 or result.stdout:
            problems.append(f"mandoc -T lint {os.path.basename(page)}:\n{result.stdout}")
    for executable in EXECUTABLES:
        result = run(f"{root}/{executable}", "--version")
        expected = f"{os.path.basename(executable)} {version}\n"
        if result.returncode != 0 or result.stdout != expected:
            problems.append(f"{executable} --version: exit {result.returncode}, {result.stdout!r}, "
                            f"expected {expected!r}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_packages.py BUILD-DEB")
    folder = sys.argv[1]
    version = project_version()
    changes = glob.glob(f"{folder}/cerevane_*.changes")
    if len(changes) != 1:
        sys.exit(f"check_packages.py: no one .changes file in {folder}: run tools/make-deb.sh")
    lintian = run("lintian", "--fail-on", "error,warning", changes[0])
    if lintian.returncode != 0:
        problems.append(f"lintian:\n{lintian.stdout}")
    with tempfile.TemporaryDirectory(prefix="cerevane-deb-") as root:
        for name in EXPECTED:
            debs = glob.glob(f"{folder}/{name}_*.deb")
            if len(debs) != 1:
                problems.append(f"{name}: {len(debs)} packages in {folder}")
                continue
            check_package(debs[0], name, version, root)
        check_files(root, version)
    for problem in problems:
        print(f"check_packages.py: {problem}", file=sys.stderr)
    if not problems:
        print(f"check_packages.py: {', '.join(EXPECTED)} {version} are as they should be")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
