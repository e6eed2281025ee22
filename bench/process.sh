#!/usr/bin/env bash
# Whole-process benchmark: the built kavrin against cp on the same module, run
# alternately so that both see the same machine state.
#
#   bench/process.sh [BUILD_DIR] [RUNS]      defaults: ./build and 21
#
# Needs kavrin and kavrin_make_module in BUILD_DIR (this script builds nothing), and
# /usr/bin/time (Debian package "time") for the peak memory. strace (Debian package
# "strace") is used, if present, to count the read and write calls of one conversion.
set -euo pipefail

build_dir=${1:-./build}
runs=${2:-21}
kavrin="$build_dir/kavrin"
make_module="$build_dir/kavrin_make_module"

for program in "$kavrin" "$make_module"; do
    if [[ ! -x "$program" ]]; then
        echo "process.sh: $program not found; build first (cmake --build $build_dir)" >&2
        exit 1
    fi
done
if [[ ! -x /usr/bin/time ]]; then
    echo "process.sh: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi
if (( runs < 20 )); then
    echo "process.sh: at least 20 runs are needed for a useful median" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# kavrin resolves names in the current directory; run everything from the scratch one.
kavrin=$(realpath "$kavrin")
make_module=$(realpath "$make_module")
cd "$work"

# Sets NOW to the wall clock in nanoseconds. Bash's own clock where it has one, read
# without a subshell, so that taking the time costs no process of its own; date(1)
# otherwise.
if [[ -n "${EPOCHREALTIME:-}" ]]; then
    stamp() { local t=${EPOCHREALTIME/[.,]/}; NOW=$(( 10#$t * 1000 )); }
else
    stamp() { NOW=$(date +%s%N); }
fi

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# Peak resident set size in KiB of one run of the command.
peak_rss() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

measure() {
    local kind=$1
    local source=$kind.mod
    "$make_module" "$kind" "$source"
    local bytes
    bytes=$(stat -c %s "$source")

    local kavrin_times=() cp_times=()
    local i start NOW
    # One untimed round of each, so that neither pays for a cold page cache.
    rm -f out.kv copy.mod
    "$kavrin" "$source" out.kv >/dev/null
    cp "$source" copy.mod
    for (( i = 0; i < runs; i++ )); do
        rm -f out.kv copy.mod
        stamp; start=$NOW
        "$kavrin" "$source" out.kv >/dev/null
        stamp; kavrin_times+=($(( NOW - start )))
        stamp; start=$NOW
        cp "$source" copy.mod
        stamp; cp_times+=($(( NOW - start )))
    done

    local kavrin_median cp_median
    kavrin_median=$(printf '%s\n' "${kavrin_times[@]}" | median)
    cp_median=$(printf '%s\n' "${cp_times[@]}" | median)

    rm -f out.kv copy.mod
    local kavrin_rss cp_rss
    kavrin_rss=$(peak_rss "$kavrin" "$source" out.kv)
    cp_rss=$(peak_rss cp "$source" copy.mod)
    local out_bytes
    out_bytes=$(stat -c %s out.kv)

    echo "== $kind module: $bytes bytes in, $out_bytes bytes out, $runs runs each"
    awk -v k="$kavrin_median" -v c="$cp_median" 'BEGIN {
        printf "median wall time   kavrin %8.3f ms   cp %8.3f ms   kavrin/cp %.2f\n", k / 1e6, c / 1e6, k / c }'
    awk -v k="$kavrin_rss" -v c="$cp_rss" 'BEGIN {
        printf "peak resident      kavrin %8d KiB  cp %8d KiB  difference %+d KiB (%.2f MiB)\n", k, c, k - c, (k - c) / 1024 }'

    if command -v strace >/dev/null; then
        rm -f out.kv
        strace -c -f -e trace=read,write,writev,pread64 -o strace.txt "$kavrin" "$source" out.kv >/dev/null
        echo "read/write calls of one conversion (strace -c -f):"
        awk '$NF ~ /^(read|write|writev|pread64)$/ { printf "  %-8s %6d\n", $NF, $4; total += $4 }
             END { printf "  %-8s %6d\n", "total", total }' strace.txt
    else
        echo "read/write calls: skipped, strace is not installed (apt-get install strace)"
    fi
    echo
}

echo "kavrin: $kavrin ($(nproc) processors)"
echo
measure largest
measure typical
