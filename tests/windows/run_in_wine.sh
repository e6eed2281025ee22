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
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  "${wine%wine*}wineboot" -i >/dev/null 2>&1 || "$wine" wineboot -i >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
