#!/usr/bin/env bash
# Runs a cross-built Windows program under wine: CTest's emulator for the Windows build.
#   run_in_wine.sh PROGRAM [ARGUMENT...]
#   run_in_wine.sh --prepare      make the wine prefix and say whether wine runs here
# The wine prefix lives in the build folder, made once under a lock. Where wine is missing,
# or cannot start even its own programs on this machine, the test is skipped (status 77)
# with a message that says why, so that such a machine still passes; a program of ours
# that fails under a working wine still fails.
set -u
skip=77
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "wine is not installed (Debian package wine64): Windows test skipped" >&2
  exit $skip
fi
build=${KAVRIN_WINE_BUILD_DIR:-$(pwd)}
own_prefix=0
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$build/wine-prefix
  own_prefix=1
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine turns file names into Unix names with the locale's character set: without a UTF-8
# locale (CI often has none) a name in another alphabet cannot be made at all.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac

# What the build folder knows of wine, beside the prefix (also where WINEPREFIX is the
# user's own: nothing is written beside that one).
state=$build/wine-prefix
ready=$state.ready    # wine has started a program in the prefix: the prefix, then WINEDLLPATH
broken=$state.broken  # it could not: the prefix, then why, for every test that skips

# Every wine call of the preparation has a limit, so that a hung wine fails the fixture
# (whose own limit is 280 s) rather than holding the run.
WINEBOOT_SECONDS=80
WINE_CALL_SECONDS=15
limited() { timeout -k 5 "$@"; }

# Wine starts its own command interpreter: the test of wine itself, none of our code in it.
wine_starts() {
  local said
  said=$(limited $WINE_CALL_SECONDS "$wine" cmd /c echo wine-runs 2>&1)
  [[ $said == *wine-runs* ]] || { echo "$said"; return 1; }
}

prepare() {
  local log=$state.log attempt dlls said
  for attempt in 1 2; do
    if [ $attempt = 2 ]; then
      # A prefix left half made (a full disk, a start cut short) fails the same way on
      # every run: made again, once, from nothing; and wine told where its libraries
      # are, in case it cannot find them itself.
      [ $own_prefix = 1 ] || break
      command -v wineserver >/dev/null && limited $WINE_CALL_SECONDS wineserver -k >/dev/null 2>&1
      rm -rf "$WINEPREFIX"
      dlls=$(dirname "$(find /usr/lib -maxdepth 4 -path '*/x86_64-windows/kernel32.dll' -print -quit 2>/dev/null)")
      dlls=${dlls%/x86_64-windows}
      [ "$dlls" != . ] && export WINEDLLPATH=$dlls
    fi
    mkdir -p "$WINEPREFIX"
    WINEDEBUG=err+all limited $WINEBOOT_SECONDS "$wine" wineboot -i >"$log" 2>&1
    command -v wineserver >/dev/null && limited $WINE_CALL_SECONDS wineserver -w >/dev/null 2>&1
    if said=$(wine_starts); then
      printf '%s\n%s\n' "$WINEPREFIX" "${WINEDLLPATH:-}" >"$ready"
      return 0
    fi
  done
  {
    echo "$WINEPREFIX"
    echo "wine cannot start a program on this machine: ${said%%$'\n'*}"
    echo "  wine: $("$wine" --version 2>&1); kernel $(uname -r); $(df -h "$WINEPREFIX" 2>&1 | tail -1)"
    echo "  what wine said:"
    echo "$said" | head -5 | sed 's/^/    /'
    echo "  the last lines of wineboot ($log):"
    tail -5 "$log" | sed 's/^/    /'
  } >"$broken"
  return 1
}

# A verdict holds for the prefix it was made for, and "ready" only while that prefix is
# still there; --prepare (the fixture, at every run of the tests) tries a broken one again.
verdict_for_prefix() { [ -f "$1" ] && [ "$(head -1 "$1")" = "$WINEPREFIX" ]; }
mkdir -p "$build"
exec 9>"$state.lock"
flock 9
if ! verdict_for_prefix "$ready" || [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -f "$ready"
fi
if [ "${1:-}" = --prepare ] || ! verdict_for_prefix "$broken"; then
  rm -f "$broken"
fi
if [ ! -f "$ready" ] && [ ! -f "$broken" ]; then
  prepare
fi
flock -u 9
exec 9>&-

if [ -f "$broken" ]; then
  if [ "${1:-}" = --prepare ]; then
    tail -n +2 "$broken" >&2
  else
    echo "Windows test skipped: $(sed -n 2p "$broken") (more in $broken)" >&2
  fi
  exit $skip
fi
dlls=$(sed -n 2p "$ready")
[ -n "$dlls" ] && export WINEDLLPATH=$dlls
if [ "${1:-}" = --prepare ]; then
  echo "wine runs programs here (prefix $WINEPREFIX)"
  exit 0
fi
exec "$wine" "$@"
