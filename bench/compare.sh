#!/bin/sh
# compare.sh [PICTURE...]: whole-process times of cerevane-splash against
# libjpeg-turbo's djpeg on the same pictures, with hyperfine, one after
# the other in one run; prints the ratios of the medians of the wall time,
# and of the means of the CPU time (user and system: hyperfine keeps no
# more of it).
#   cerevane-splash --bench 1 P              every block through the exact inverse DCT
#   cerevane-splash --threads 0 --bench 1 P  the same, the inverse DCT on a thread per core
#   cerevane-splash P                        as the program decides P (blocks off the
#                                            screen skip the inverse DCT)
#   djpeg -grayscale -dct int -outfile /dev/null P
# Without PICTURE, the 4096x4096 photos at quality 75 and 95. Builds the
# Release tree build-release and the pictures first; installs hyperfine
# and djpeg when they are missing. CEREVANE_SIMD=none|double|avx2|avx512
# in the environment chooses the inverse DCT's path.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-release"
pictures="$build/bench/pictures"

"$top/tools/install-deps.sh" bench
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target cerevane-splash bench-pictures >/dev/null
tool="$build/tools/cerevane-splash"

[ $# -gt 0 ] || set -- "$pictures/photo-4096x4096-q75.jpg" "$pictures/photo-4096x4096-q95.jpg"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for picture in "$@"; do
    name=$(basename "$picture")
    echo "== $name ($("$tool" --bench 1 "$picture" | tail -n 1 | sed 's/.*inverse DCT/inverse DCT/'))"
    # Exit code 1 (a picture not accepted) is a result too.
    hyperfine -N -w 3 -r 20 -i --export-json "$results/$name.json" \
        "$tool --bench 1 $picture" "$tool --threads 0 --bench 1 $picture" "$tool $picture" \
        "djpeg -grayscale -dct int -outfile /dev/null $picture" \
        | grep -E 'Benchmark|Time'
    python3 - "$results/$name.json" <<'PYTHON'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["results"]
wall = [statistics.median(r["times"]) for r in runs]
cpu = [r["user"] + r["system"] for r in runs]
for what, m in (("wall time, medians", wall), ("CPU time, means", cpu)):
    print(f"{what}, ratio to djpeg: --bench 1 {m[0] / m[3]:.2f}x, --threads 0 --bench 1 {m[1] / m[3]:.2f}x, "
          f"as the program decides {m[2] / m[3]:.2f}x "
          f"({m[0] * 1e3:.1f} ms, {m[1] * 1e3:.1f} ms, {m[2] * 1e3:.1f} ms, djpeg {m[3] * 1e3:.1f} ms)")
PYTHON
done
