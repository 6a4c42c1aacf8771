#!/bin/sh
# Fuzzing Cerevane with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang; build folder build-fuzz).
#
#   fuzz/fuzz.sh run TARGET [LIBFUZZER-OPTION...]
#       fuzzes TARGET (picture, keys or terminal) until stopped, or as the options
#       say (-runs=N, -max_total_time=S, -jobs=N ...). New inputs go to
#       build-fuzz/corpus/TARGET, findings to build-fuzz/findings/TARGET.
#   fuzz/fuzz.sh seeds
#       makes the seed corpora again (build-fuzz/seeds/TARGET).
#   fuzz/fuzz.sh minimise TARGET
#       merges everything found into a small set that covers the same
#       code (edges, not hit counts, so that it stays small) and makes it
#       the committed corpus fuzz/corpus/TARGET.
#   fuzz/fuzz.sh coverage [TARGET...]
#       line coverage of decoder/, services/ and platform/terminal/
#       (llvm-cov) from the
#       committed and the work corpora of the targets (all by default).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
targets="picture keys terminal"

usage() {
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

known() {
    for t in $targets; do [ "$t" = "$1" ] && return 0; done
    echo "fuzz.sh: no target '$1' (targets: $targets)" >&2
    exit 2
}

configure() {
    "$top/tools/install-deps.sh"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEREVANE_FUZZ=ON >/dev/null
    cmake --build "$build" --target "$@"
}

# The pictures the decoder's tests write, kept as they write them
# (CEREVANE_EXPORT_FIXTURES), up to the fuzzer's length limit.
fixture_tests="decoder_markers_test decoder_entropy_test decoder_splash_test decoder_splash_frames_test
tools_skipping_test"

seeds() {
    # shellcheck disable=SC2086
    configure fuzz_seeds $fixture_tests
    rm -rf "$build/seeds"
    "$build/fuzz/fuzz_seeds" "$top/kfxdata.qwt" "$build/seeds"
    fixtures="$build/seeds/fixtures"
    mkdir -p "$fixtures"
    for test in $fixture_tests; do
        program=$(find "$build/tests" -name "$test" -type f | head -1)
        (cd "$fixtures" && CEREVANE_EXPORT_FIXTURES="$fixtures" "$program" >/dev/null 2>&1 || true)
    done
    find "$fixtures" -type f -size -16385c -exec mv {} "$build/seeds/picture/" \;
    rm -rf "$fixtures"
    echo "seeds: $(ls "$build/seeds/picture" | wc -l) pictures, $(ls "$build/seeds/keys" | wc -l) key sequences," \
         "$(ls "$build/seeds/terminal" | wc -l) terminal inputs"
}

# The inputs libFuzzer starts from: the work corpus first (new inputs go
# there), then the committed corpus and seeds, and the made seeds.
corpora() {
    mkdir -p "$build/corpus/$1"
    echo "$build/corpus/$1"
    for committed in "$top/fuzz/corpus/$1" "$top/fuzz/seeds/$1"; do
        [ -d "$committed" ] && echo "$committed"
    done
    echo "$build/seeds/$1"
}

# AddressSanitizer's quarantine of freed memory (256 MiB by default)
# counts against the 512 MiB limit, and in one process that runs many
# inputs it fills up: a merge of 14,000 terminal inputs reached 660 MiB
# with it and 50 MiB without. A quarter of it still keeps freed blocks
# out of use long enough to catch a use after free.
quarantine() {
    export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"
}

run() {
    target=$1
    shift
    known "$target"
    configure "fuzz_$target"
    [ -d "$build/seeds/$target" ] || seeds
    mkdir -p "$build/findings/$target"
    case $target in
        picture) max_len=16384 ;;
        *) max_len=8192 ;;
    esac
    # A slow or greedy input is a finding too. The artifact prefix is
    # absolute: a target runs in a private directory of its own. With
    # -jobs, libFuzzer writes its logs (fuzz-N.log) into build-fuzz.
    cd "$build"
    quarantine
    # shellcheck disable=SC2046
    exec "$build/fuzz/fuzz_$target" -timeout=1 -rss_limit_mb=512 -max_len=$max_len \
        -dict="$top/fuzz/$target.dict" -artifact_prefix="$build/findings/$target/" \
        -print_final_stats=1 "$@" $(corpora "$target")
}

minimise() {
    target=$1
    known "$target"
    configure "fuzz_$target"
    [ -d "$build/seeds/$target" ] || seeds
    quarantine
    merged="$build/merged/$target"
    rm -rf "$merged"
    mkdir -p "$merged"
    # shellcheck disable=SC2046
    "$build/fuzz/fuzz_$target" -merge=1 -use_counters=0 -timeout=1 -rss_limit_mb=512 "$merged" \
        $(corpora "$target")
    rm -rf "$top/fuzz/corpus/$target"
    mkdir -p "$top/fuzz/corpus"
    mv "$merged" "$top/fuzz/corpus/$target"
    echo "fuzz/corpus/$target: $(ls "$top/fuzz/corpus/$target" | wc -l) inputs," \
         "$(du -sb "$top/fuzz/corpus/$target" | cut -f1) bytes"
}

coverage() {
    [ $# -gt 0 ] || set -- $targets
    cov="$top/build-coverage"
    "$top/tools/install-deps.sh"
    cmake -S "$top" -B "$cov" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
    rm -rf "$cov/profiles"
    mkdir -p "$cov/profiles"
    objects=""
    for target in "$@"; do
        known "$target"
        cmake --build "$cov" --target "fuzz_${target}_replay"
        set --
        for dir in "$top/fuzz/corpus/$target" "$build/corpus/$target"; do
            [ -d "$dir" ] && set -- "$@" "$dir"
        done
        LLVM_PROFILE_FILE="$cov/profiles/$target.profraw" "$cov/fuzz/fuzz_${target}_replay" "$@" | tail -2
        # The first program is named as it is, the others after -object.
        objects="${objects:+$objects -object }$cov/fuzz/fuzz_${target}_replay"
    done
    llvm-profdata merge -sparse "$cov"/profiles/*.profraw -o "$cov/profiles/all.profdata"
    # shellcheck disable=SC2086
    llvm-cov report -instr-profile="$cov/profiles/all.profdata" $objects \
        "$top/decoder" "$top/services" "$top/platform/terminal"
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
    run) [ $# -ge 1 ] || usage; run "$@" ;;
    seeds) seeds ;;
    minimise) [ $# -eq 1 ] || usage; minimise "$1" ;;
    coverage) coverage "$@" ;;
    *) usage ;;
esac
