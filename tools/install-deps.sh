#!/bin/sh
# Installs the Debian packages that building and testing Cerevane need;
# does nothing when they are all there.
set -eu

packages="cmake ninja-build g++ pkg-config googletest libgtest-dev libbenchmark-dev
libncurses-dev libchafa-dev libglib2.0-dev libjpeg62-turbo-dev
libpng-dev tmux python3 clang libclang-rt-14-dev llvm"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
