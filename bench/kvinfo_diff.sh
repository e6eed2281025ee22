#!/usr/bin/env bash
# Differential check of kvinfo: two builds must print the same lines and exit the same way
# for every module of the corpus and the generated ones, in each view a report gives of a
# module (--mod, --mod --json, --mod --adapt, --mod --adapt --json) and, with a kavrin
# given, of the KV file it converts to (the summary and --json). Run it with a kvinfo
# built from main before a change (the reference) and one after.
#
#   bench/kvinfo_diff.sh REFERENCE_KVINFO NEW_KVINFO [CORPUS_DIR] [MAKE_MODULE] [KAVRIN]
#
# CORPUS_DIR defaults to ../shared/corpus beside the source tree; MAKE_MODULE (a built
# kavrin_make_module) adds the benchmark modules. Prints one line per difference and a
# closing "N passed, N failed"; exits 1 on any difference.
set -euo pipefail

source "$(dirname "$0")/script_args.sh"
compared_builds kvinfo_diff.sh \
    "bench/kvinfo_diff.sh REFERENCE_KVINFO NEW_KVINFO [CORPUS_DIR] [MAKE_MODULE] [KAVRIN]" "$@"
kavrin=${5:-}
[[ -z "$kavrin" ]] || kavrin=$(realpath "$kavrin")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ref" "$work/new" "$work/modules" "$work/kv"

if [[ -n "$make_module" ]]; then
    for kind in typical largest 10K 1M; do
        "$make_module" "$kind" "$work/modules/generated-$kind.mod"
    done
fi

passed=0
failed=0
# One view of a file, in a folder of its own: the file as SONG.MOD, the printed lines and
# the exit status beside it.
view() {
    local program=$1 folder=$2 file=$3
    shift 3
    rm -f "$folder"/*
    cp "$file" "$folder/SONG.MOD"
    local status=0
    (cd "$folder" && "$program" "$@" SONG.MOD </dev/null >stdout 2>stderr) || status=$?
    echo "$status" >"$folder/status"
    rm -f "$folder/SONG.MOD"
}

check() {
    local file=$1
    shift
    view "$reference" "$work/ref" "$file" "$@"
    view "$candidate" "$work/new" "$file" "$@"
    if diff -r "$work/ref" "$work/new" >/dev/null; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "differs: kvinfo $* $file"
    fi
}

while IFS= read -r -d '' module; do
    check "$module" --mod
    check "$module" --mod --json
    check "$module" --mod --adapt
    check "$module" --mod --adapt --json
    if [[ -n "$kavrin" ]]; then
        rm -f "$work/kv/OUT.KV"
        if "$kavrin" --quiet "$module" "$work/kv/OUT.KV" </dev/null >/dev/null 2>&1; then
            check "$work/kv/OUT.KV"
            check "$work/kv/OUT.KV" --json
        fi
    fi
done < <(find "$corpus" "$work/modules" -type f ! -name '*.md' -print0 | sort -z)
echo "kvinfo differential: $passed passed, $failed failed"
(( failed == 0 ))
