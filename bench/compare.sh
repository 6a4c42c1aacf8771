#!/bin/sh
# compare.sh [PICTURE...]: whole-process times of cerevane-splash against
# libjpeg-turbo's djpeg on the same pictures, with hyperfine, one after
# the other in one run; prints the ratios of the medians.
#   cerevane-splash --bench 1 P   every block through the exact inverse DCT
#   cerevane-splash P             as the program decides P (blocks off the
#                                 screen skip the inverse DCT)
#   djpeg -grayscale -dct int -outfile /dev/null P
# Without PICTURE, the 4096x4096 photos at quality 75 and 95. Builds the
# Release tree build-release and the pictures first; installs hyperfine
# and djpeg when they are missing.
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
        "$tool --bench 1 $picture" "$tool $picture" "djpeg -grayscale -dct int -outfile /dev/null $picture" \
        | grep -E 'Benchmark|Time'
    python3 - "$results/$name.json" <<'EOF'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["results"]
median = [statistics.median(r["times"]) for r in runs]
print(f"ratio of medians to djpeg: --bench 1 {median[0] / median[2]:.2f}x, "
      f"as the program decides {median[1] / median[2]:.2f}x "
      f"({median[0] * 1e3:.1f} ms, {median[1] * 1e3:.1f} ms, djpeg {median[2] * 1e3:.1f} ms)")
EOF
done
