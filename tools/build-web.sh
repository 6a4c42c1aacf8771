#!/bin/sh
# Builds Cerevane for WebAssembly with Debian's emscripten into build-web/:
# tools/cerevane-splash.js for node, and site/, the web page, for any
# static web server. Extra arguments go to cmake (e.g. -DCEREVANE_WERROR=ON).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" web
# Debian's emscripten finds its node modules (acorn, ...) only through this.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S "$top" -B "$top/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$top/build-web" -j "$(nproc)"
