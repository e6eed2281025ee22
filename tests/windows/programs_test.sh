#!/usr/bin/env bash
# kavrin.exe, kvinfo.exe and kvplay.exe under wine, against the Linux build's programs:
#   programs_test.sh corpus|linux|rules WINDOWS_BUILD LINUX_BUILD CORPUS DEMO_MOD
# corpus: every corpus module (in sub-folders too) converts to exactly the Linux build's
#   KV bytes, and kvinfo's summary of each reads the same.
# rules:
# - kvplay writes the same WAV bytes to a file and to a pipe (binary mode, no CR/LF);
# - the overwrite question read through a pipe: Y replaces, N stops, "Y,N" redoes;
# - the name rules: default extensions, lookup without regard to case, a new target in
#   the spelling typed, names in other alphabets and with blanks, "\" as a folder
#   separator, dotted folders, cmd's folder completion, wildcards;
# - device names as targets (NUL, con.kv, COM1, \\.\NUL) refused: "is not a regular file";
# - the program's own standard output as its target refused;
# - write-protected targets, kvplay's existing WAV.
# linux: kvplay's WAV bytes and kvinfo's words and statuses on one module.
# Skips (77) where wine is missing, and corpus and linux skip (77), saying why, when they
# have nothing to compare: no Linux build, no corpus, no module in it.
set -u
part=$1 windows=$2 linux=${3:-} corpus=$4 demo=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
run="$here/run_in_wine.sh"
if ! command -v wine64 >/dev/null && ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian package wine64): the Windows programs were not run" >&2
  exit 77
fi
export KAVRIN_WINE_BUILD_DIR=${KAVRIN_WINE_BUILD_DIR:-$windows}
# Wine that cannot start a program here skips the whole run, with the reason.
"$run" --prepare >/dev/null || exit $?

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_status() {  # expected actual what
  [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}

kavrin() { "$run" "$windows/kavrin.exe" "$@"; }
kvinfo() { "$run" "$windows/kvinfo.exe" "$@"; }
kvplay() { "$run" "$windows/kvplay.exe" "$@"; }

# Every corpus module, converted by one run of each build (a wine start is the costly part).
if [ "$part" != corpus ]; then
  :
elif [ -n "$linux" ] && [ -x "$linux/kavrin" ] && [ -d "$corpus" ]; then
  mkdir -p "$work/win" "$work/lin"
  # From sub-folders too, each under a name of its own: two folders may hold one name.
  n=0
  while IFS= read -r -d '' module; do
    n=$((n + 1))
    name="$n-$(basename "$module")"
    cp "$module" "$work/win/$name" && cp "$module" "$work/lin/$name"
  done < <(find "$corpus" -type f -iname '*.mod' -print0 | sort -z)
  count=$(ls "$work/win" | wc -l)
  (cd "$work/lin" && "$linux/kavrin" --quiet --each ./*.[mM][oO][dD] >"$work/lin.out" 2>"$work/lin.err")
  linux_status=$?
  (cd "$work/win" && kavrin --quiet --each ./*.[mM][oO][dD] >"$work/win.out" 2>"$work/win.err")
  expect_status "$linux_status" "$?" "kavrin --each over the corpus"
  cmp -s "$work/lin.err" "$work/win.err" || fail "the corpus run's messages differ: $(diff "$work/lin.err" "$work/win.err" | head -5)"
  converted=0
  for kv in "$work/lin"/*.kv "$work/lin"/*.KV; do
    [ -f "$kv" ] || continue
    name=$(basename "$kv")
    if ! cmp -s "$kv" "$work/win/$name"; then
      fail "$name: the Windows build's KV bytes differ from the Linux build's"
    fi
    converted=$((converted + 1))
  done
  extra=$(cd "$work/win" && ls | grep -v -i '\.mod$' | wc -l)
  [ "$extra" = "$converted" ] || fail "the Windows run left $extra files beside the modules, the Linux run $converted"
  echo "corpus: $converted of $count modules converted, KV bytes identical to the Linux build's"
  # kvinfo's summary of every converted file, one run each side.
  (cd "$work/lin" && "$linux/kvinfo" ./*.[kK][vV] >"$work/lin.info" 2>&1)
  (cd "$work/win" && kvinfo ./*.[kK][vV] >"$work/win.info" 2>&1)
  cmp -s "$work/lin.info" "$work/win.info" || fail "kvinfo's summaries differ: $(diff "$work/lin.info" "$work/win.info" | head -5)"
  rm -rf "$work/win" "$work/lin"
else
  # Nothing compared is no pass: CTest reports the test as skipped, with the reason.
  echo "no Linux build given (KAVRIN_LINUX_BUILD_DIR) or no corpus at $corpus: nothing to compare" >&2
  exit 77
fi

if [ "$part" = corpus ]; then
  [ "$count" -gt 0 ] || { echo "no module in the corpus at $corpus or the folders below it: nothing to compare" >&2; exit 77; }
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi

mkdir -p "$work/names" && cd "$work/names" || exit 1
cp "$demo" tune.mod

# kvplay's WAV, to a file and through a pipe, byte for byte as on Linux.
kvplay tune.mod --seconds 2 -o tune.wav >/dev/null 2>&1
expect_status 0 $? "kvplay tune.mod -o tune.wav"
kvplay tune.mod --seconds 2 -o - 2>/dev/null >piped.wav
cmp -s tune.wav piped.wav || fail "kvplay's WAV through a pipe differs from its file"

# linux: kvplay's WAV and kvinfo's words against the Linux build's.
if [ "$part" = linux ]; then
  if [ -z "$linux" ] || [ ! -x "$linux/kvplay" ] || [ ! -x "$linux/kvinfo" ]; then
    echo "no Linux build given (KAVRIN_LINUX_BUILD_DIR): nothing to compare" >&2
    exit 77
  fi
  "$linux/kvplay" tune.mod --seconds 2 -o linux.wav >/dev/null 2>&1
  cmp -s tune.wav linux.wav || fail "kvplay's WAV differs from the Linux build's"
  # kvinfo on a module, on a damaged KV file and as JSON: the Linux build's words and status.
  "$linux/kavrin" --quiet tune.mod good.kv 2>/dev/null
  head -c 100 good.kv >bad.kv
  for words in "--mod tune.mod" "--json --mod tune.mod" "bad.kv" "--json good.kv" "--dump good.kv" "--pattern 0 good.kv"; do
    # shellcheck disable=SC2086
    "$linux/kvinfo" $words >linux.out 2>&1
    linux_status=$?
    # shellcheck disable=SC2086
    kvinfo $words >win.out 2>&1
    expect_status "$linux_status" "$?" "kvinfo $words"
    cmp -s linux.out win.out || fail "kvinfo $words: $(diff linux.out win.out | head -5)"
  done
  [ "$failures" -eq 0 ] || exit 1
  echo "the WAV and kvinfo's words are the Linux build's"
  exit 0
fi
rm -f tune.wav piped.wav

# The name rules: no extension typed, another case typed, the target's spelling.
kavrin TUNE >/dev/null 2>&1
expect_status 0 $? "kavrin TUNE"
[ -f TUNE.KV ] || fail "kavrin TUNE did not create TUNE.KV: $(ls)"
kavrin tune "New Song" >/dev/null 2>&1
[ -f "New Song.kv" ] || fail "kavrin tune \"New Song\" did not create 'New Song.kv': $(ls)"
cp tune.mod "Démo ünï.mod"
out=$(kavrin "démo ünï" 2>/dev/null)
expect_status 0 $? "kavrin 'démo ünï'"
[ -f "démo ünï.kv" ] || fail "a name in another alphabet: $(ls)"
case "$out" in *"Converting DéMO üNï.MOD to DéMO üNï.KV"*) ;; *) fail "the Converting line: $out" ;; esac
cmp -s TUNE.KV "démo ünï.kv" || fail "the same module converted under two names differs"
# The command that shows the notes' places, quoted as cmd and PowerShell take a name.
cp tune.mod "my tune.mod"
out=$(kavrin "my tune.mod" 2>&1 >/dev/null)
case "$out" in *'kvinfo --mod "my tune.mod" shows where'*) ;; *) fail "the notes' kvinfo command: $out" ;; esac
cp tune.mod 'a^b.mod'  # cmd's escape sign, bare, would be lost
out=$(kavrin 'a^b.mod' 2>&1 >/dev/null)
case "$out" in *'kvinfo --mod "a^b.mod" shows where'*) ;; *) fail "the notes' kvinfo command for a^b.mod: $out" ;; esac
log=$(kavrin tune.mod log.kv 2>/dev/null | tr -d '\r' | tail -2)
[ "$log" = "Converting TUNE.MOD to LOG.KV
 100 % complete" ] || fail "the log through a pipe: $log"
kavrin tune.mod crlf.kv 2>/dev/null | od -c | grep -q '\\r' && fail "a carriage return in kavrin's output to a pipe"

# The overwrite question, answered through a pipe.
printf 'old bytes\n' >old.kv
printf 'N\n' | kavrin tune.mod old.kv >question.out 2>&1
expect_status 0 $? "answer N"
[ "$(cat old.kv)" = "old bytes" ] || fail "answer N replaced the target"
grep -q 'File already exists, do you wish to overwrite(Y/N)?' question.out || fail "no question: $(cat question.out)"
printf 'Y,N\n y \n' | kavrin tune.mod old.kv >question.out 2>&1
expect_status 0 $? "answer Y,N then y"
grep -q '^Redo from start' question.out || fail "no Redo from start: $(cat question.out)"
cmp -s old.kv TUNE.KV || fail "answer y did not replace the target"
printf 'old bytes\n' >old.kv
printf 'y\r\n' | kavrin tune.mod old.kv >question.out 2>&1
expect_status 0 $? "answer y with a Windows line end"
cmp -s old.kv TUNE.KV || fail "answer y and CR LF did not replace the target"
printf '' | kavrin tune.mod TUNE.KV >question.out 2>&1
expect_status 1 $? "input ended at the question"
grep -q 'input ended before an answer' question.out || fail "input ended: $(cat question.out)"
printf 'y\n' | kavrin tune.mod TUNE.MOD >question.out 2>&1
expect_status 1 $? "the source as its own target"

# Device names are never written as targets, with or without an extension.
for target in NUL con.kv COM1 'lpt1.kv' '\\.\NUL' 'sub\aux.kv'; do
  mkdir -p sub
  out=$(kavrin --force tune.mod "$target" 2>&1 >/dev/null)
  status=$?
  expect_status 1 $status "kavrin tune.mod $target"
  case "$out" in *"is not a regular file"*) ;; *) fail "target $target: $out" ;; esac
  out=$(kvplay tune.mod --seconds 1 -o "$target" 2>&1 >/dev/null)
  [ $? = 1 ] || fail "kvplay -o $target: exit status not 1 ($out)"
done
# The program's own standard output as its target, redirected by a Windows command
# interpreter (wine's cmd): refused, nothing but the log in the file. Standard output
# redirected by a Linux shell is a handle that wine cannot tell the file of, so the
# refusal is tried only the way a Windows user meets it.
# The programs are copied beside the files, where cmd finds them by name, so that a build
# folder with a blank in its path needs no quoting inside the command line.
cp "$windows/kavrin.exe" "$windows/kvplay.exe" .
out=$("$run" cmd /c "kavrin.exe tune.mod same.kv > same.kv" 2>&1)
expect_status 1 $? "kavrin tune.mod same.kv > same.kv"
case "$out" in *"same.kv: is standard output"*) ;; *) fail "standard output as the target: $out" ;; esac
head -c 4 same.kv | grep -q Mus1 && fail "kavrin wrote the KV file over its own standard output"
out=$("$run" cmd /c "kvplay.exe tune.mod --seconds 1 -o same.wav > same.wav" 2>&1)
expect_status 1 $? "kvplay tune.mod -o same.wav > same.wav"
case "$out" in *"same.wav: is standard output; use -o - to write there"*) ;; *) fail "kvplay -o standard output: $out" ;; esac
[ -s same.wav ] && fail "kvplay wrote the WAV over its own standard output"
rm -f same.kv same.wav kavrin.exe kvplay.exe

# kvinfo says of a device what the other programs and the Linux build say.
for target in NUL con.kv COM1 '\\.\NUL'; do
  out=$(kvinfo "$target" 2>&1)
  expect_status 1 $? "kvinfo $target"
  [ "$out" = "kvinfo: $target: is not a regular file" ] || fail "kvinfo $target: $out"
done

# Windows names: "\" separates folders as "/" does, a folder's dot is no extension's, and
# --each keeps two files of one folder apart.
mkdir -p set.one john.smith/Music
cp tune.mod set.one/a.mod && cp tune.mod set.one/b.mod && cp tune.mod john.smith/Music/song.mod
kavrin --quiet 'set.one\a.mod' >/dev/null 2>&1
expect_status 0 $? 'kavrin set.one\a.mod'
[ -f set.one/a.kv ] || fail "kavrin set.one\\a.mod did not write set.one\\a.kv: $(ls . set.one)"
[ -e set.kv ] && fail "kavrin set.one\\a.mod took the folder's dot for the extension's"
rm -f set.one/a.kv
out=$(kavrin --each 'set.one\a.mod' 'set.one\b.mod' 2>&1)
expect_status 0 $? 'kavrin --each set.one\a.mod set.one\b.mod'
case "$out" in *"2 converted, 0 failed"*) ;; *) fail "--each over one folder: $out" ;; esac
[ -f set.one/a.kv ] && [ -f set.one/b.kv ] || fail "--each over one folder wrote: $(ls set.one)"
absolute="Z:$(pwd | tr / '\\')\\john.smith\\Music\\song.mod"
kavrin --quiet "$absolute" >/dev/null 2>&1
expect_status 0 $? "kavrin $absolute"
[ -f john.smith/Music/song.kv ] || fail "kavrin $absolute did not write song.kv beside it: $(ls john.smith)"
# A folder target typed as cmd completes it, "my folder\", arrives as `my folder"`.
mkdir -p "my folder"
kavrin --quiet tune.mod 'my folder"' >/dev/null 2>&1
expect_status 0 $? "kavrin tune.mod \"my folder\\\""
[ -f "my folder/tune.kv" ] || fail "the folder typed as cmd completes it: $(ls "my folder")"

# Wildcards, which cmd leaves to the program: several, one and no files.
mkdir -p wild && cp tune.mod wild/a.mod && cp tune.mod wild/B.MOD && printf 'text\n' >wild/c.txt
out=$(cd wild && kavrin --each '*.mod' 2>&1)
expect_status 0 $? "kavrin --each *.mod"
case "$out" in *"Converting A.MOD to A.KV"*"Converting B.MOD to B.KV"*"2 converted, 0 failed"*) ;;
  *) fail "kavrin --each *.mod: $out" ;; esac
out=$(kvinfo 'wild\*.KV' 2>&1)
expect_status 0 $? 'kvinfo wild\*.KV'
case "$out" in *'wild\a.kv: valid KV file'*'wild\B.KV: valid KV file'*) ;; *) fail "kvinfo over two files matched: $out" ;; esac
kvplay --quiet 'wild\a*.mod' --seconds 1 >/dev/null 2>&1
expect_status 0 $? 'kvplay wild\a*.mod'
[ -f wild/a.wav ] || fail "kvplay wild\\a*.mod: $(ls wild)"
out=$(kavrin 'wild\*.xm' 2>&1)
expect_status 1 $? 'kavrin wild\*.xm'
case "$out" in *'kavrin: wild\*.xm: no such file'*) ;; *) fail "a wildcard matching nothing: $out" ;; esac
out=$(kvinfo '*.xm' 2>&1)
case "$out" in *'kvinfo: *.xm: no such file'*) ;; *) fail "kvinfo, a wildcard matching nothing: $out" ;; esac
# In double quotes, as typed at cmd, and after --, the word is a name.
cp "$windows/kavrin.exe" wild/
printf 'kavrin.exe "*.mod"\r\n' >wild/quoted.bat
out=$(cd wild && "$run" cmd /c quoted.bat 2>&1)
case "$out" in *'kavrin: *.mod: no such file'*) ;; *) fail "a quoted wildcard: $out" ;; esac
out=$(cd wild && kavrin --quiet -- '*.mod' 2>&1)
case "$out" in *'kavrin: *.mod: no such file'*) ;; *) fail "a wildcard after --: $out" ;; esac
rm -f wild/kavrin.exe wild/quoted.bat

# A write-protected target (no write permission here is the read-only attribute there):
# refused before any question without --force; replaced with it, and still protected.
printf 'protected bytes\n' >locked.kv && chmod a-w locked.kv
out=$(printf 'y\n' | kavrin tune.mod locked.kv 2>&1)
expect_status 1 $? "kavrin onto a read-only target"
case "$out" in *'kavrin: locked.kv: is write-protected; --force replaces it'*) ;; *) fail "read-only target: $out" ;; esac
case "$out" in *overwrite*) fail "a question asked of a read-only target: $out" ;; esac
[ "$(cat locked.kv)" = "protected bytes" ] || fail "the read-only target was changed"
kavrin --quiet --force tune.mod locked.kv >/dev/null 2>&1
expect_status 0 $? "kavrin --force onto a read-only target"
head -c 4 locked.kv | grep -q Mus1 || fail "--force did not replace the read-only target"
[ -w locked.kv ] && [ "$(id -u)" != 0 ] && fail "the replaced target lost its read-only attribute"
attributes=$("$run" cmd /c attrib locked.kv 2>/dev/null | tr -d '\r')
case "$attributes" in *R*locked.kv*) ;; *) fail "the replaced target is not read-only: $attributes" ;; esac
chmod u+w locked.kv; rm -f locked.kv

# kvplay's targets under kavrin's rule: an existing WAV is not replaced without a word.
printf 'an earlier render\n' >old.wav
out=$(kvplay tune.mod --seconds 1 -o old.wav </dev/null 2>&1)
expect_status 1 $? "kvplay onto an existing WAV"
case "$out" in *'kvplay: old.wav: exists; --force replaces it'*) ;; *) fail "kvplay onto an existing WAV: $out" ;; esac
[ "$(cat old.wav)" = "an earlier render" ] || fail "kvplay replaced an existing WAV without --force"
kvplay --force tune.mod --seconds 1 -o old.wav >/dev/null 2>&1
expect_status 0 $? "kvplay --force onto an existing WAV"
head -c 4 old.wav | grep -q RIFF || fail "kvplay --force did not replace the WAV"
rm -f old.wav

leftovers=$(ls -A | grep -i 'kavrin-' || true)
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "all checks of the Windows programs passed"
