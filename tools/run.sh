#!/bin/sh
# Builds Cerevane and its tools and runs it in the folder that holds its
# splash picture: in this terminal, or with "window" in a desktop window.
# Installs only what building and running needs; a build folder made
# before keeps its settings (tools/test.sh builds the tests in it too).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
    "") program=cerevane ;;
    window) program=cerevane-window ;;
    *) echo "usage: tools/run.sh [window]" >&2; exit 2 ;;
esac
"$top/tools/install-deps.sh"
if [ ! -f "$top/build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DCEREVANE_BENCH=OFF >/dev/null
fi
cmake --build "$top/build" --target "$program" cerevane-splash cerevane-make-splash
cd "$top"
exec "$top/build/$program"
