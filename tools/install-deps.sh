#!/bin/sh
# Installs the Debian packages Cerevane needs; installs nothing that is
# already there. Alone: what building and running the program needs.
# Groups add more: "test" what the tests and the package checks need,
# "deb" what building the Debian packages needs, "web" the WebAssembly
# build, "web-test" its tests (their npm packages too), "bench" the
# benchmark pictures and scripts, "docs" what tools/terminal-screenshots.py
# needs.
# apt's own output goes to build-logs/install-deps.log; its end is shown
# when apt fails.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

packages="cmake ninja-build g++ pkg-config python3 console-setup-linux
libncurses-dev libchafa-dev libglib2.0-dev libstb-dev libsdl2-dev libjpeg62-turbo-dev"
deb="debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils mandoc"
for group in "$@"; do
    case $group in
        test) packages="$packages googletest libgtest-dev libbenchmark-dev libpng-dev libvterm-dev
                        tmux python3-pil xvfb xdotool x11-apps clang libclang-rt-14-dev llvm $deb" ;;
        deb) packages="$packages $deb" ;;
        web) packages="$packages emscripten dpkg-dev" ;;
        web-test) packages="$packages emscripten dpkg-dev nodejs chromium chromium-driver python3-selenium" ;;
        bench) packages="$packages lomiri-wallpapers-20.04 imagemagick libjpeg-turbo-progs hyperfine" ;;
        docs) packages="$packages xterm xvfb tmux xdotool x11-apps imagemagick fonts-dejavu-core" ;;
        *) echo "install-deps.sh: unknown group $group (groups: test deb web web-test bench docs)" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done

if [ -n "$missing" ]; then
    echo "install-deps.sh: installing$missing"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    log=$top/build-logs/install-deps.log
    mkdir -p "$(dirname "$log")"
    # Another apt may hold the lock for a while: wait for it.
    apt="apt-get -o DPkg::Lock::Timeout=300"
    if ! { $sudo $apt update && $sudo env DEBIAN_FRONTEND=noninteractive $apt install -y --no-install-recommends $missing; } >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "install-deps.sh: apt failed; all it said is in $log" >&2
        exit 1
    fi
fi

# The browser tests' npm packages (axe-core), at the versions that
# tests/web/package-lock.json pins, into tests/web/node_modules.
case " $* " in
    *" web-test "*)
        tests=$top/tests/web
        if [ ! -f "$tests/node_modules/.package-lock.json" ] ||
            [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
            npm ci --prefix "$tests" --no-audit --no-fund --loglevel=error >/dev/null
        fi ;;
esac
