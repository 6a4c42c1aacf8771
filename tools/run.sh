#!/bin/sh
# Builds Cerevane and its tools, and runs it in the folder that holds its
# splash picture.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target cerevane cerevane-splash cerevane-make-splash
cd "$top"
exec "$top/build/cerevane"
