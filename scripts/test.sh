#!/usr/bin/env bash
# Builds basz80 with its tests (reusing an existing build) and runs them all.
# BASZ80_BUILD_DIR picks the build folder; BASZ80_CMAKE_ARGS adds CMake options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build=${BASZ80_BUILD_DIR:-$root/build}
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DBASZ80_TESTS=ON -DBASZ80_E2E=ON ${BASZ80_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
