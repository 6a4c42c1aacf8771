#!/bin/sh
# Builds the Debian packages cerevane and cerevane-window into build-deb/
# with dpkg-buildpackage (debian/), from a copy of the sources in
# build-deb/, as dpkg-buildpackage writes the packages beside the source
# folder. Its output goes to build-deb/build.log; its end is shown when
# it fails.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" deb

out=$top/build-deb
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
source=$out/cerevane-$version
rm -rf "$out"
mkdir -p "$source"
(cd "$top" && tar --exclude='./build*' --exclude=./.git --exclude=./.cache -cf - .) | tar -C "$source" -xf -
if ! (cd "$source" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$out/build.log" 2>&1; then
    tail -n 30 "$out/build.log" >&2
    echo "make-deb.sh: dpkg-buildpackage failed; all it said is in $out/build.log" >&2
    exit 1
fi
rm -rf "$source"
ls "$out"/*.deb
