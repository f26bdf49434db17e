#!/usr/bin/env bash
# Cross-builds the Windows executable build-windows/basz80.exe with MinGW-w64
# (reusing an existing build). BASZ80_WINDOWS_BUILD_DIR picks the build folder;
# BASZ80_CMAKE_ARGS adds CMake options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
WINDOWS_BUILD_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix)
require_packages "${WINDOWS_BUILD_PACKAGES[@]}"
build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
# No test suite (GoogleTest is not cross-built), no emulator tests, no simulator: its
# library is not available for MinGW. Options the project does not have are ignored.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBASZ80_TESTS=OFF -DBASZ80_E2E=OFF -DBASZ80_SIMULATOR=OFF \
  --no-warn-unused-cli ${BASZ80_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target basz80 -j"$(nproc)"
echo "$build/basz80.exe"
