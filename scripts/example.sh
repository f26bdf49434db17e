#!/usr/bin/env bash
# Builds basz80 (reusing an existing build), compiles examples/blink.bas into its
# listing, then into a HEX file for a monitor that loads code at 8000h, and runs
# examples/semaforo on the simulated board.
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
# The rest in a scratch folder, so that the checked-in listings stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp blink.bas semaforo.bas "$scratch"/
"$build/basz80" --hex --org 0x8000 "$scratch/blink"
echo "blink.hex, for a monitor that loads it at 8000h:"
cat "$scratch/blink.hex"
echo "semaforo on the simulated board:"
"$build/basz80" --run "$scratch/semaforo"
