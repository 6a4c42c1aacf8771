#!/bin/sh
# fetch-jpeg-source.sh DIR: puts the source of Debian's libjpeg-turbo, the
# version installed here, unpacked with Debian's patches, in DIR. The
# WebAssembly build compiles it for the page's picture encoder, so that
# the page encodes with the same library and the same version as the
# native tools. Nothing is done when DIR holds that version already; DIR
# must otherwise be empty, not there, or hold another version fetched
# by this script, which it replaces.
#
# apt fetches it from the Debian archives this machine already installs
# from, and checks it against their signed index; the system's own apt
# lists, caches and settings are left as they are.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: fetch-jpeg-source.sh DIR" >&2
    exit 2
fi
dest=$1
package=libjpeg62-turbo-dev
version=$(dpkg-query -W -f='${source:Version}' "$package" 2>/dev/null) || {
    echo "fetch-jpeg-source.sh: $package is not installed (tools/install-deps.sh)" >&2
    exit 1
}
source=$(dpkg-query -W -f='${source:Package}' "$package")
stamp=.fetched-version   # in DIR: what this script put there
if [ -f "$dest/$stamp" ]; then
    [ "$(cat "$dest/$stamp")" = "$source $version" ] && exit 0
    rm -rf "$dest"
elif [ -e "$dest" ] && ! rmdir "$dest" 2>/dev/null; then
    echo "fetch-jpeg-source.sh: $dest holds something else already" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache" "$work/source"
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 'Origin: Debian' |
    sort -u | while read -r uri release component; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $release $component"
    done >"$work/sources.list"
if [ ! -s "$work/sources.list" ]; then
    echo "fetch-jpeg-source.sh: this machine installs from no Debian archive" >&2
    exit 1
fi

set -- -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
# As root apt would read the downloads as the user _apt, who may not
# enter this private folder.
[ "$(id -u)" -ne 0 ] || set -- "$@" -o APT::Sandbox::User=root
apt-get "$@" update >"$work/update.log" 2>&1 || {
    cat "$work/update.log" >&2
    exit 1
}
(cd "$work/source" && apt-get "$@" source --download-only "$source=$version") >"$work/source.log" 2>&1 || {
    cat "$work/source.log" >&2
    exit 1
}
# dpkg-source checks the files against the checksums in the .dsc that
# apt verified.
dpkg-source -x "$work/source/"*.dsc "$work/unpacked" >"$work/unpack.log" 2>&1 || {
    cat "$work/unpack.log" >&2
    exit 1
}
echo "$source $version" >"$work/unpacked/$stamp"
mkdir -p "$(dirname "$dest")"
mv "$work/unpacked" "$dest"
