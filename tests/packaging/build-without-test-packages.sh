#!/bin/sh
# build-without-test-packages.sh TOP BUILD-DIRECTORY: configures and builds
# Cerevane with -DBUILD_TESTING=OFF -DCEREVANE_BENCH=OFF as if GoogleTest,
# Google Benchmark, libvterm, libjpeg and libpng were not installed: CMake
# may not find their packages, and pkg-config sees no .pc file of theirs.
# The program, the window and the tools but cerevane-make-splash (libjpeg)
# must build. Then, configured without SDL2 as well, the window is left
# out with a message.
set -eu
top=$1
dir=$2
hidden="gtest gtest_main gmock gmock_main benchmark benchmark_main vterm libjpeg libpng libpng16"

pc=$dir/pkgconfig
rm -rf "$dir"
mkdir -p "$pc"
for folder in $(pkg-config --variable pc_path pkg-config | tr : ' '); do
    for file in "$folder"/*.pc; do
        [ -e "$file" ] || continue
        name=$(basename "$file" .pc)
        case " $hidden " in *" $name "*) continue ;; esac
        [ -e "$pc/$name.pc" ] || ln -s "$file" "$pc/$name.pc"
    done
done

log=$dir/configure.log
if ! PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_PATH= cmake -S "$top" -B "$dir" -G Ninja -DCEREVANE_WERROR=ON \
        -DBUILD_TESTING=OFF -DCEREVANE_BENCH=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-without-test-packages.sh: configuring failed" >&2
    exit 1
fi
PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_PATH= cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1 || {
    tail -n 30 "$dir/build.log" >&2
    echo "build-without-test-packages.sh: building failed" >&2
    exit 1
}
for executable in cerevane cerevane-window tools/cerevane-splash tools/cerevane-screenshot; do
    if [ ! -x "$dir/$executable" ]; then
        echo "build-without-test-packages.sh: $executable was not built" >&2
        exit 1
    fi
done
if ! grep -q "libjpeg not found: cerevane-make-splash is not built" "$log" || [ -e "$dir/tools/cerevane-make-splash" ]; then
    echo "build-without-test-packages.sh: without libjpeg, cerevane-make-splash should be left out with a message" >&2
    exit 1
fi

log=$dir/configure-without-sdl2.log
if ! PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_PATH= cmake -S "$top" -B "$dir/without-sdl2" -G Ninja \
        -DBUILD_TESTING=OFF -DCEREVANE_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-without-test-packages.sh: configuring without SDL2 failed" >&2
    exit 1
fi
if ! grep -q "SDL2 not found: cerevane-window is not built" "$log" || grep -q "cerevane-window" "$dir/without-sdl2/build.ninja"; then
    echo "build-without-test-packages.sh: without SDL2, cerevane-window should be left out with a message" >&2
    exit 1
fi
echo "build-without-test-packages.sh: built without the test and benchmark packages, configured without SDL2"
