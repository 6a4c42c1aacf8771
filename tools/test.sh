#!/bin/sh
# Builds Cerevane and runs every test: in the normal build, in an
# optimised Release build, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and in the fuzz build (clang, libFuzzer,
# both sanitizers); the WebAssembly build (tools/build-web.sh)
# is tested from the normal build. Warnings are errors in these builds.
# Then: a build without the test and benchmark packages, and the Debian
# packages, built and checked.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/tools/install-deps.sh" test web-test bench

run() {   # run BUILD-DIRECTORY CMAKE-OPTIONS...
    dir=$1
    shift
    cmake -S "$top" -B "$top/$dir" -G Ninja -DCEREVANE_WERROR=ON -DBUILD_TESTING=ON -DCEREVANE_BENCH=ON "$@" >/dev/null
    cmake --build "$top/$dir" -j "$jobs"
    ctest --test-dir "$top/$dir" --output-on-failure -j "$jobs"
}

"$top/tools/build-web.sh" -DCEREVANE_WERROR=ON
run build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEREVANE_WEB_BUILD="$top/build-web"
run build-release -DCMAKE_BUILD_TYPE=Release
run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCEREVANE_SANITIZE=ON
run build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEREVANE_FUZZ=ON
"$top/tests/packaging/build-without-test-packages.sh" "$top" "$top/build-minimal"
"$top/tools/make-deb.sh"
/usr/bin/python3 "$top/tests/packaging/check_packages.py" "$top/build-deb"
