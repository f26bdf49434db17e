#!/usr/bin/env bash
# Makes the pictures of the manual with the project's own tools: the timing chart that
# `basz80 --run --svg` draws for examples/semaforo.bas, photographed by headless Chromium
# into docs/img/semaforo.png. Needs a build (scripts/example.sh) and chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages chromium
basz80=${BASZ80:-$root/build/basz80}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root/examples/semaforo.bas" "$scratch/"
"$basz80" -w --run --svg "$scratch/semaforo.svg" "$scratch/semaforo" >/dev/null
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium refuses to start as root otherwise
chromium --headless --disable-gpu "${sandbox[@]}" --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" \
  --window-size=1100,190 --screenshot="$root/docs/img/semaforo.png" "file://$scratch/semaforo.svg" \
  2>/dev/null
echo "docs/img/semaforo.png"
