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
ready=$state.ready    # wine has started a program in the prefix; holds WINEDLLPATH
broken=$state.broken  # it could not: why, for every test that skips

# Wine starts its own command interpreter: the test of wine itself, none of our code in it.
wine_starts() {
  local said
  said=$("$wine" cmd /c echo wine-runs 2>&1)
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
      command -v wineserver >/dev/null && wineserver -k >/dev/null 2>&1
      rm -rf "$WINEPREFIX"
      dlls=$(dirname "$(find /usr/lib -path '*/x86_64-windows/kernel32.dll' -print -quit 2>/dev/null)")
      dlls=${dlls%/x86_64-windows}
      [ "$dlls" != . ] && export WINEDLLPATH=$dlls
    fi
    mkdir -p "$WINEPREFIX"
    WINEDEBUG=err+all "$wine" wineboot -i >"$log" 2>&1
    command -v wineserver >/dev/null && wineserver -w >/dev/null 2>&1
    if said=$(wine_starts); then
      echo "${WINEDLLPATH:-}" >"$ready"
      return 0
    fi
  done
  {
    echo "wine cannot start a program on this machine: ${said%%$'\n'*}"
    echo "  wine: $("$wine" --version 2>&1); kernel $(uname -r); $(df -h "$WINEPREFIX" 2>&1 | tail -1)"
    echo "  what wine said:"
    echo "$said" | head -5 | sed 's/^/    /'
    echo "  the last lines of wineboot ($log):"
    tail -5 "$log" | sed 's/^/    /'
  } >"$broken"
  return 1
}

mkdir -p "$build"
exec 9>"$state.lock"
flock 9
if [ ! -f "$ready" ] && [ ! -f "$broken" ]; then
  prepare
fi
flock -u 9
exec 9>&-

if [ -f "$broken" ]; then
  if [ "${1:-}" = --prepare ]; then
    cat "$broken" >&2
  else
    echo "Windows test skipped: $(head -1 "$broken") (more in $broken)" >&2
  fi
  exit $skip
fi
dlls=$(cat "$ready")
[ -n "$dlls" ] && export WINEDLLPATH=$dlls
if [ "${1:-}" = --prepare ]; then
  echo "wine runs programs here (prefix $WINEPREFIX)"
  exit 0
fi
exec "$wine" "$@"
