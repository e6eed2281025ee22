# What the bench scripts check of their arguments alike, sourced by each of them: the
# programs they need in the build folder, enough runs for a median, and the two builds
# and the folders a differential check compares.

# need_programs SCRIPT BUILD_DIR PROGRAM...: each PROGRAM is built in BUILD_DIR.
need_programs() {
    local script=$1 build_dir=$2
    shift 2
    for program in "$@"; do
        if [[ ! -x "$build_dir/$program" ]]; then
            echo "$script: $build_dir/$program not found; build first (cmake --build $build_dir)" >&2
            exit 1
        fi
    done
}

# need_runs SCRIPT RUNS: at least 20, for a useful median.
need_runs() {
    if (( $2 < 20 )); then
        echo "$1: at least 20 runs are needed for a useful median" >&2
        exit 1
    fi
}

# compared_builds SCRIPT USAGE "$@": sets reference, candidate, corpus and make_module from
# a differential check's arguments (REFERENCE NEW [CORPUS_DIR] [MAKE_MODULE] ...).
compared_builds() {
    local script=$1 usage=$2
    shift 2
    if (( $# < 2 )); then
        echo "usage: $usage" >&2
        exit 2
    fi
    reference=$(realpath "$1")
    candidate=$(realpath "$2")
    corpus=${3:-$(dirname "$0")/../../shared/corpus}
    make_module=${4:-}
    [[ -d "$corpus" ]] || { echo "$script: $corpus: no such folder" >&2; exit 2; }
    corpus=$(realpath "$corpus")
    [[ -z "$make_module" ]] || make_module=$(realpath "$make_module")
}
