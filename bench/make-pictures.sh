#!/bin/sh
# make-pictures.sh DIRECTORY: the benchmark pictures, made the same way on
# every machine. A photo from Debian's lomiri-wallpapers-20.04 is made
# grey and cut to the size by ImageMagick, then encoded as baseline grey
# JFIF by libjpeg-turbo's cjpeg at quality 75 and 95:
#   photo-320x200-q75.jpg ... photo-4096x4096-q95.jpg
# and, by make-hostile.py, pictures of at most 1 MiB made to keep a
# decoder busy (hostile-*.jpg). Pictures that are already there are kept.
# Installs the packages it needs when they are missing.
set -eu
out=${1:?usage: make-pictures.sh DIRECTORY}
source=/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg

"$(dirname "$0")/../tools/install-deps.sh" bench
mkdir -p "$out"
for size in 320x200 1024x1024 4096x4096; do
    grey="$out/photo-$size.pgm"
    for quality in 75 95; do
        picture="$out/photo-$size-q$quality.jpg"
        [ -s "$picture" ] && continue
        if [ ! -s "$grey" ]; then
            # The centre of the photo at the size, scaled to cover it.
            convert "$source" -colorspace Gray -resize "$size^" -gravity center -extent "$size" \
                -depth 8 "pgm:$grey.part"
            mv "$grey.part" "$grey"
        fi
        cjpeg -grayscale -baseline -quality "$quality" -outfile "$picture.part" "$grey"
        mv "$picture.part" "$picture"
    done
    rm -f "$grey"
done
"$(dirname "$0")/make-hostile.py" "$out"
