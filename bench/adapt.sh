#!/usr/bin/env bash
# What --adapt costs: the built kavrin with and without it, the conversion alone (--quiet)
# and with the default note line, run alternately by kavrin_process_timer on the
# benchmarks' largest and typical modules and on real ones.
#
#   bench/adapt.sh [BUILD_DIR] [RUNS] [MODULE...]   defaults: ./build, 101, and the largest
#                                                   module of ../shared/corpus
#
# Needs kavrin, kavrin_process_timer and kavrin_make_module in BUILD_DIR (this script
# builds nothing). Prints figures and never fails on them.
set -euo pipefail

build_dir=${1:-./build}
runs=${2:-101}
shift $(( $# < 2 ? $# : 2 ))
source "$(dirname "$0")/script_args.sh"
need_programs adapt.sh "$build_dir" kavrin kavrin_process_timer kavrin_make_module
need_runs adapt.sh "$runs"
build_dir=$(realpath "$build_dir")
real=()
for module in "$@"; do real+=("$(realpath "$module")"); done
if (( ${#real[@]} == 0 )) && [[ -d ../shared/corpus ]]; then
    real+=("$(realpath "$(ls -S ../shared/corpus/*.mod | head -n 1)")")
fi
kavrin=$build_dir/kavrin
timer=$build_dir/kavrin_process_timer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

measure() {
    local name=$1 source=$2
    "$timer" "$runs" -- quiet "$kavrin" --quiet "$source" quiet.kv -- quiet-adapt "$kavrin" --quiet --adapt "$source" quiet-adapt.kv \
        -- notes "$kavrin" "$source" notes.kv -- notes-adapt "$kavrin" --adapt "$source" notes-adapt.kv >times.txt
    echo "== $name: $(stat -c %s "$source") bytes, $runs runs each"
    awk '
        { median[$1] = $2; least[$1] = $3 }
        function line(label, plain, adapted) {
            printf "%-22s median %8.3f ms, --adapt %8.3f ms (%+5.1f %%)   least %8.3f ms, --adapt %8.3f ms (%+5.1f %%)\n",
                   label, median[plain] / 1e3, median[adapted] / 1e3, 100 * (median[adapted] / median[plain] - 1),
                   least[plain] / 1e3, least[adapted] / 1e3, 100 * (least[adapted] / least[plain] - 1)
        }
        END {
            line("kavrin --quiet", "quiet", "quiet-adapt")
            line("kavrin (note line)", "notes", "notes-adapt")
        }' times.txt
}

echo "kavrin: $kavrin ($(nproc) processors); goal: --adapt within 10 % of the time without it"
for kind in largest typical; do
    "$build_dir/kavrin_make_module" "$kind" "$kind.mod"
    measure "$kind module" "$work/$kind.mod"
done
for module in "${real[@]}"; do measure "$(basename "$module")" "$module"; done
