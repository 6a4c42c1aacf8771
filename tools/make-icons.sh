#!/bin/sh
# Renders the icon, data/icons/cerevane.svg, into the PNGs of the hicolor
# theme's usual sizes, data/icons/hicolor/NxN/apps/cerevane.png, with
# rsvg-convert (librsvg2-bin). The PNGs are committed; run this again
# after changing the SVG.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
icons=$top/data/icons
for n in 16 24 32 48 64 128 256; do
    mkdir -p "$icons/hicolor/${n}x$n/apps"
    rsvg-convert --width "$n" --height "$n" --output "$icons/hicolor/${n}x$n/apps/cerevane.png" "$icons/cerevane.svg"
done
