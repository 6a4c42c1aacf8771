#!/bin/sh
# Installs the Debian packages that building and testing Cerevane need;
# does nothing when they are all there. With "web": also what the
# WebAssembly build needs; with "web-test": also what its tests need,
# their npm packages included; with "bench": also what the benchmark
# pictures and scripts need.
set -eu

packages="cmake ninja-build g++ pkg-config googletest libgtest-dev libbenchmark-dev
libncurses-dev libchafa-dev libglib2.0-dev libjpeg62-turbo-dev
libpng-dev libstb-dev tmux python3 python3-pil
console-setup-linux libsdl2-dev xvfb xdotool x11-apps
clang libclang-rt-14-dev llvm libvterm-dev"
for group in "$@"; do
    case $group in
        web) packages="$packages emscripten dpkg-dev" ;;
        web-test) packages="$packages emscripten dpkg-dev nodejs chromium chromium-driver python3-selenium" ;;
        bench) packages="$packages lomiri-wallpapers-20.04 imagemagick libjpeg-turbo-progs hyperfine" ;;
        *) echo "install-deps.sh: unknown group $group" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# The browser tests' own npm packages (axe-core), at the versions that
# tests/web/package-lock.json pins, into tests/web/node_modules.
case " $* " in
    *" web-test "*)
        tests=$(cd "$(dirname "$0")/../tests/web" && pwd)
        if [ ! -f "$tests/node_modules/.package-lock.json" ] ||
            [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
            npm ci --prefix "$tests" --no-audit --no-fund --loglevel=error
        fi ;;
esac
