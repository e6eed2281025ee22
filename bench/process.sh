#!/usr/bin/env bash
# Whole-process benchmark: the built kavrin beside cp and beside the streaming floor
# (kavrin_floor: read 64 KiB blocks, reverse them, write them) on the same module, run
# alternately and without a shell in between by kavrin_process_timer.
#
#   bench/process.sh [BUILD_DIR] [RUNS]      defaults: ./build and 101
#
# Needs kavrin, kavrin_floor, kavrin_process_timer and kavrin_make_module in BUILD_DIR
# (this script builds nothing). strace (Debian package "strace") is used, if present, to
# count the read and write calls of one conversion. Prints figures and never fails on them.
set -euo pipefail

build_dir=${1:-./build}
runs=${2:-101}
source "$(dirname "$0")/script_args.sh"
need_programs process.sh "$build_dir" kavrin kavrin_floor kavrin_process_timer kavrin_make_module
need_runs process.sh "$runs"
build_dir=$(realpath "$build_dir")
kavrin=$build_dir/kavrin
floor=$build_dir/kavrin_floor
timer=$build_dir/kavrin_process_timer
cp_program=$(command -v cp)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# kavrin resolves names in the current directory; run everything from the scratch one.
cd "$work"

# The read and write calls of one run of a command, by name, and their total.
count_calls() {
    strace -c -f -e trace=read,write,writev,pread64,copy_file_range -o strace.txt "$@" </dev/null >/dev/null 2>&1
    awk '$NF ~ /^(read|write|writev|pread64|copy_file_range)$/ { printf "%s %d  ", $NF, $4; total += $4 }
         END { printf "(total %d)", total }' strace.txt
}

measure() {
    local kind=$1 goal_cp=$2
    local source=$kind.mod
    "$build_dir/kavrin_make_module" "$kind" "$source"

    "$timer" "$runs" -- kavrin "$kavrin" "$source" out.kv -- cp "$cp_program" "$source" copy.mod \
        -- floor "$floor" "$source" floor.out -- quiet "$kavrin" --quiet "$source" quiet.kv >times.txt
    echo "== $kind module: $(stat -c %s "$source") bytes in, $(stat -c %s out.kv) bytes out, $runs runs each"
    awk -v goal_cp="$goal_cp" '
        { median[$1] = $2; least[$1] = $3; peak[$1] = $4 }
        function verdict(met) { return met ? "met" : "missed" }
        END {
            printf "median wall time   kavrin %7.3f ms   cp %7.3f ms   floor %7.3f ms\n",
                   median["kavrin"] / 1e3, median["cp"] / 1e3, median["floor"] / 1e3
            printf "least wall time    kavrin %7.3f ms   cp %7.3f ms   floor %7.3f ms\n",
                   least["kavrin"] / 1e3, least["cp"] / 1e3, least["floor"] / 1e3
            rc = median["kavrin"] / median["cp"]; rf = median["kavrin"] / median["floor"]
            printf "kavrin/cp    %.2f (least %.2f)   goal at most %.1f: %s\n",
                   rc, least["kavrin"] / least["cp"], goal_cp, verdict(rc <= goal_cp)
            printf "kavrin/floor %.2f (least %.2f)   goal at most 1.3: %s\n",
                   rf, least["kavrin"] / least["floor"], verdict(rf <= 1.3)
            printf "floor/cp     %.2f\n", median["floor"] / median["cp"]
            # The conversion alone: --quiet leaves out the analysis the notes are counted from.
            printf "kavrin --quiet %7.3f ms (least %.3f): /cp %.2f, /floor %.2f (least %.2f, %.2f)\n",
                   median["quiet"] / 1e3, least["quiet"] / 1e3, median["quiet"] / median["cp"],
                   median["quiet"] / median["floor"], least["quiet"] / least["cp"], least["quiet"] / least["floor"]
            d = peak["kavrin"] - peak["cp"]
            printf "peak resident      kavrin %6d KiB   cp %6d KiB   floor %6d KiB   kavrin-cp %+d KiB   --quiet %d KiB\n",
                   peak["kavrin"], peak["cp"], peak["floor"], d, peak["quiet"]
            printf "                   goal kavrin at most cp: %s\n", verdict(d <= 0)
        }' times.txt
    if command -v strace >/dev/null; then
        rm -f out.kv copy.mod
        echo "read/write calls   kavrin: $(count_calls "$kavrin" "$source" out.kv)"
        echo "                   floor:  $(count_calls "$floor" "$source" floor.out)"
        echo "                   cp:     $(count_calls "$cp_program" "$source" copy.mod)"
    else
        echo "read/write calls: skipped, strace is not installed (apt-get install strace)"
    fi
    echo
}

echo "kavrin: $kavrin ($(stat -c %s "$kavrin") bytes; $(nproc) processors)"
echo
measure largest 1.0
measure typical 0.6
