#!/usr/bin/env bash
# Runs a cross-built Windows program under wine: CTest's emulator for the Windows build.
# Where wine is missing the test is skipped (status 77) with a message, so that a machine
# without it still passes. The wine prefix lives in the build folder, made on first use.
set -u
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "wine is not installed (Debian package wine64): Windows test skipped" >&2
  exit 77
fi
build=${KAVRIN_WINE_BUILD_DIR:-$(pwd)}
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Made once (some seconds); tests started side by side wait for the first to make it.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
