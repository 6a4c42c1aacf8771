#!/bin/sh
# same_digest.sh NATIVE-CHECK NODE WEB-CHECK ARGS...
#
# soft-extended-check on the x87 (NATIVE-CHECK) compares every result of
# SoftExtended with the x87's own and prints a digest of them; the
# WebAssembly build (WEB-CHECK, run by NODE) computes the same results
# from the same operands and must come to the same digest.
set -eu
native=$1 node=$2 web=$3
shift 3
digest=$("$native" "$@" | sed -n 's/^total .* 0 mismatches, digest \([0-9a-f]*\)$/\1/p')
if [ -z "$digest" ]; then
    echo "the x87 build found mismatches or printed no digest" >&2
    "$native" "$@" >&2
    exit 1
fi
"$node" "$web" "$@" --digest "$digest"
