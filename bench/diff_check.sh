#!/usr/bin/env bash
# Differential check: two builds of kavrin must write the same bytes, print the same
# lines and exit the same way on every module of the corpus and on the generated ones.
# Run it with a kavrin built from main before a change (the reference) and one after.
#
#   bench/diff_check.sh REFERENCE_KAVRIN NEW_KAVRIN [CORPUS_DIR] [MAKE_MODULE]
#
# CORPUS_DIR defaults to ../shared/corpus beside the source tree; MAKE_MODULE (a built
# kavrin_make_module) adds the benchmark modules, from 10 KB to the largest. Prints one
# line per difference and a closing "N passed, N failed"; exits 1 on any difference.
set -euo pipefail

source "$(dirname "$0")/script_args.sh"
compared_builds diff_check.sh "bench/diff_check.sh REFERENCE_KAVRIN NEW_KAVRIN [CORPUS_DIR] [MAKE_MODULE]" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ref" "$work/new" "$work/modules"

if [[ -n "$make_module" ]]; then
    for kind in typical largest 10K 32K 100K 320K 1M; do
        "$make_module" "$kind" "$work/modules/generated-$kind.mod"
    done
fi

passed=0
failed=0
# One conversion in a folder of its own: the module as SRC.MOD, the target OUT.KV, the
# printed lines and the exit status beside them.
convert() {
    local program=$1 folder=$2 module=$3
    rm -f "$folder"/*
    cp "$module" "$folder/SRC.MOD"
    local status=0
    (cd "$folder" && "$program" SRC.MOD OUT.KV </dev/null >stdout 2>stderr) || status=$?
    echo "$status" >"$folder/status"
    rm -f "$folder/SRC.MOD"
}

check() {
    local module=$1
    convert "$reference" "$work/ref" "$module"
    convert "$candidate" "$work/new" "$module"
    if diff -r "$work/ref" "$work/new" >/dev/null; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "differs: $module"
    fi
}

shopt -s nullglob
generated="$work/modules"
# The corpus may be a folder of folders; its notes (SOURCES.md) are no module.
while IFS= read -r -d '' module; do
    check "$module"
done < <(find "$corpus" "$generated" -type f ! -name '*.md' -print0 | sort -z)
echo "differential: $passed passed, $failed failed"
(( failed == 0 ))
