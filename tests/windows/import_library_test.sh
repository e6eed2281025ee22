#!/usr/bin/env bash
# A C program built as an MSVC game build links kavrin: through the import library
# kavrin.lib alone (no libkavrin.a), so that it imports the DLL's C API, then run under
# wine beside libkavrin.dll on the demo module, its KV file the Linux build's bytes.
#   import_library_test.sh PROGRAM.EXE OBJDUMP DEMO_MOD [LINUX_BUILD]
# Skips (77) where wine is missing or cannot run programs here.
set -u
program=$1 objdump=$2 demo=$(realpath "$3") linux=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

imports=$("$objdump" -p "$program") || fail "$objdump -p $program"
grep -q "DLL Name: libkavrin.dll" <<<"$imports" || fail "$program does not import libkavrin.dll"
grep -q "kavrin_convert_stream" <<<"$imports" || fail "$program does not take kavrin_convert_stream from the DLL"

if ! command -v wine64 >/dev/null && ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian package wine64): the program was not run" >&2
  exit 77
fi
"$here/run_in_wine.sh" --prepare >/dev/null || exit $?
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$demo" "$work/demo.mod"
cd "$work" || fail "no work folder"
"$here/run_in_wine.sh" "$program" demo.mod got.kv || fail "$program on the demo module: status $?"
[ -s got.kv ] || fail "no KV file written"
if [ -n "$linux" ] && [ -x "$linux/kavrin" ]; then
  "$linux/kavrin" --quiet demo.mod expected.kv || fail "the Linux kavrin on the demo module"
  cmp expected.kv got.kv || fail "the KV file differs from the Linux build's"
else
  echo "no Linux build given: the bytes were not compared" >&2
fi
echo "converted, reported and previewed through kavrin.lib and libkavrin.dll"
