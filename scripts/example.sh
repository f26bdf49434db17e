#!/usr/bin/env bash
# Builds basz80 (reusing an existing build) and compiles examples/blink.bas.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages "${BUILD_PACKAGES[@]}"
build=${BASZ80_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DBASZ80_TESTS=OFF >/dev/null
cmake --build "$build" --target basz80 -j"$(nproc)"
cd "$root/examples"
"$build/basz80" blink
echo "examples/blink.msa:"
cat blink.msa
