#!/usr/bin/env bash
# Whole-process benchmark of kvinfo --mod (the report of what a conversion changes, text
# and --json) beside cp copying the same module, run alternately by kavrin_process_timer.
#
#   bench/kvinfo_process.sh [BUILD_DIR] [RUNS] [OTHER_KVINFO]   defaults: ./build and 101
#
# Needs kvinfo, kavrin_process_timer and kavrin_make_module in BUILD_DIR (this script
# builds nothing). OTHER_KVINFO, a kvinfo built from another revision, is timed in the same
# rounds, so that a change can be judged against it on the same state of the machine.
# Prints figures and never fails on them.
set -euo pipefail

build_dir=${1:-./build}
runs=${2:-101}
other=${3:-}
source "$(dirname "$0")/script_args.sh"
need_programs kvinfo_process.sh "$build_dir" kvinfo kavrin_process_timer kavrin_make_module
need_runs kvinfo_process.sh "$runs"
build_dir=$(realpath "$build_dir")
[[ -z "$other" ]] || other=$(realpath "$other")
kvinfo=$build_dir/kvinfo
timer=$build_dir/kavrin_process_timer
cp_program=$(command -v cp)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

measure() {
    local kind=$1 goal_cp=$2
    local source=$kind.mod
    "$build_dir/kavrin_make_module" "$kind" "$source"
    local commands=(-- cp "$cp_program" "$source" copy.mod
                    -- +report text "$kvinfo" --mod "$source"
                    -- +report json "$kvinfo" --mod --json "$source")
    [[ -z "$other" ]] || commands+=(-- +report other "$other" --mod "$source"
                                    -- +report otherjson "$other" --mod --json "$source")
    "$timer" "$runs" "${commands[@]}" >times.txt
    echo "== $kind module: $(stat -c %s "$source") bytes, $runs runs each, load $(cut -d' ' -f1-3 /proc/loadavg)"
    awk -v goal_cp="$goal_cp" -v other="$other" '
        { median[$1] = $2; least[$1] = $3; peak[$1] = $4 }
        function line(label, name) {
            printf "%-22s %7.3f ms (least %7.3f)   /cp %.2f (least %.2f)   peak %6d KiB\n", label,
                   median[name] / 1e3, least[name] / 1e3, median[name] / median["cp"],
                   least[name] / least["cp"], peak[name]
        }
        END {
            line("cp", "cp")
            line("kvinfo --mod", "text")
            line("kvinfo --mod --json", "json")
            if (other != "") {
                line("other --mod", "other")
                line("other --mod --json", "otherjson")
            }
            printf "goal kvinfo --mod at most %.1f x cp: %s\n", goal_cp,
                   median["text"] / median["cp"] <= goal_cp ? "met" : "missed"
        }' times.txt
    echo
}

echo "kvinfo: $kvinfo ($(nproc) processors)"
[[ -z "$other" ]] || echo "other:  $other"
echo
measure largest 2.0
measure typical 2.0
