#!/usr/bin/env bash
# Makes the users' zip (scripts/package-windows.sh, which cross-builds basz80.exe and its
# dependencies), unpacks it, builds the native basz80 to compare with, and runs the
# whole-run tests of tests/windows under wine, headless, on the unpacked basz80.exe, in
# a fresh wine prefix whose PATH is empty.
# BASZ80_BUILD_DIR picks the native build folder (default build/, reused if configured).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages "${BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix wine wine64 unzip

zip_file=$("$root/scripts/package-windows.sh")
windows_build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
unpacked=$windows_build/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip_file" -d "$unpacked"

native_build=${BASZ80_BUILD_DIR:-$root/build}
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native_build" -DBASZ80_TESTS=OFF >/dev/null
fi
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$native_build" --target basz80 -j"$jobs" >/dev/null

# Wine with a fresh prefix of its own in the build folder, no window system, no debug
# messages, and without the .NET and HTML engines that a first start would offer to install.
export WINEPREFIX=$windows_build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
echo "Creating a fresh wine prefix $WINEPREFIX"
# A 64-bit-only wine has no 32-bit rundll32: the first start says so, harmlessly.
wineboot -i 2>&1 | grep -v -e 'syswow64' -e 'configuration' || true
# An empty PATH, as on a PC where nothing was installed: pasmo.exe is found beside
# basz80.exe or not at all.
wine reg add 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH /t REG_EXPAND_SZ \
  /d '' /f >/dev/null 2>&1
# One wine server for all the runs, ended when the tests end.
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT

"$root/tests/windows/run.sh" "$unpacked/basz80/basz80.exe" "$native_build/basz80" "$windows_build/tests"
