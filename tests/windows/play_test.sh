#!/usr/bin/env bash
# kvplay.exe --play under wine, with wine's sound drivers turned off so that the system
# has no sound device whatever the machine has:
#   play_test.sh WINDOWS_BUILD LINUX_BUILD DEMO_MOD
# - the help offers --play (the build has its waveOut device) and says B is not built in;
# - --play without a device: the reason, status 1; --tracker: not built in, status 1;
# - --start in the WAV render gives the Linux build's bytes.
# Skips (77) where wine is missing or cannot run programs here.
set -u
windows=$1 linux=${2:-} demo=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
run="$here/run_in_wine.sh"
if ! command -v wine64 >/dev/null && ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian package wine64): the Windows kvplay was not run" >&2
  exit 77
fi
export KAVRIN_WINE_BUILD_DIR=${KAVRIN_WINE_BUILD_DIR:-$windows}
"$run" --prepare >/dev/null || exit $?
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$demo" demo.mod
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
kvplay() { "$run" "$windows/kvplay.exe" "$@"; }

help=$(kvplay --help 2>&1)
case "$help" in *"-p, --play"*) ;; *) fail "the help does not offer --play: $help" ;; esac
case "$help" in *"it has no audio output"*) fail "the Windows build says it has no audio output" ;; esac
case "$help" in *"(not in this build: it has no libopenmpt)"*) ;; *) fail "the help does not say B is missing" ;; esac

# The message is the last line: wine may say things of its own before it.
err=$(kvplay --play demo.mod </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "kvplay --play without a device: exit status $status, expected 1"
last=$(printf '%s\n' "$err" | tr -d '\r' | tail -n 1)
[ "$last" = "kvplay: --play: no sound output: the system has no sound device" ] ||
  fail "kvplay --play without a device said: $err"

err=$(kvplay --play --tracker demo.mod </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "kvplay --play --tracker: exit status $status, expected 1"
last=$(printf '%s\n' "$err" | tr -d '\r' | tail -n 1)
[ "$last" = "kvplay: --tracker: the tracker's version (B) is not built in (no libopenmpt)" ] ||
  fail "kvplay --play --tracker said: $err"

kvplay demo.mod --start 2:16 --seconds 2 -o start.wav >/dev/null 2>&1 || fail "kvplay --start 2:16 -o start.wav failed"
if [ -n "$linux" ] && [ -x "$linux/kvplay" ]; then
  "$linux/kvplay" demo.mod --start 2:16 --seconds 2 -o linux.wav >/dev/null 2>&1
  cmp -s start.wav linux.wav || fail "kvplay --start's WAV differs from the Linux build's"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "all checks of the Windows kvplay --play passed"
