#!/usr/bin/env bash
# Cross-builds basz80.exe (scripts/build-windows.sh), builds the native basz80 to compare
# with, and runs the whole-run tests of tests/windows under wine, headless.
# BASZ80_BUILD_DIR picks the native build folder (default build/, reused if configured).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages "${BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix wine wine64

"$root/scripts/build-windows.sh" >/dev/null
windows_build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}

native_build=${BASZ80_BUILD_DIR:-$root/build}
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native_build" -DBASZ80_TESTS=OFF >/dev/null
fi
cmake --build "$native_build" --target basz80 -j"$(nproc)" >/dev/null

# Wine with its own prefix in the build folder, no window system, no debug messages,
# and without the .NET and HTML engines that a first start would offer to install.
export WINEPREFIX=$windows_build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the wine prefix $WINEPREFIX"
  # A 64-bit-only wine has no 32-bit rundll32: the first start says so, harmlessly.
  wineboot -i 2>&1 | grep -v -e 'syswow64' -e 'configuration' || true
fi
# One wine server for all the runs, ended when the tests end.
wineserver -p
trap 'wineserver -k || true' EXIT

"$root/tests/windows/run.sh" "$windows_build/basz80.exe" "$native_build/basz80" "$windows_build/tests"
