#!/usr/bin/env bash
# Cross-builds the Windows executable build-windows/basz80.exe with MinGW-w64, with the
# simulated board behind --run, and puts beside it the pasmo.exe that --hex, --bin and
# --map run. Both dependencies come from scripts/build-windows-deps.sh (cached in
# build-windows/deps); an existing build is reused. BASZ80_WINDOWS_BUILD_DIR picks the
# build folder; BASZ80_CMAKE_ARGS adds CMake options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
WINDOWS_BUILD_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix)
require_packages "${WINDOWS_BUILD_PACKAGES[@]}"
build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
deps=$(BASZ80_WINDOWS_BUILD_DIR=$build "$root/scripts/build-windows-deps.sh")
# No test suite (GoogleTest is not cross-built) and no emulator tests. Options the
# project does not have are ignored.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DBASZ80_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DBASZ80_TESTS=OFF -DBASZ80_E2E=OFF \
  -DBASZ80_SIMULATOR=ON --no-warn-unused-cli ${BASZ80_CMAKE_ARGS:-} >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$build" --target basz80 -j"$jobs"
cp "$deps/bin/pasmo.exe" "$build/pasmo.exe"
echo "$build/basz80.exe"
