#!/usr/bin/env bash
# Builds the page in build-web/site: basz80 and pasmo compiled together into one
# WebAssembly module (emscripten), libz80ex for the board, and the static files of web/.
# Debian's sources of pasmo and libz80ex are unpacked once into build-web/cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
require_packages "${WEB_PACKAGES[@]}"
out=$root/build-web
cache=$out/cache
mkdir -p "$cache"
# Debian's emscripten: its optimizer needs Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs

pasmo=$(scripts/fetch-debian-source.sh pasmo 0.5.3-7 "$cache")
z80ex=$(scripts/fetch-debian-source.sh z80ex 1.1.21-2 "$cache")

if [ ! -f "$cache/z80ex/lib/libz80ex.a" ]; then
  emcmake cmake -S "$z80ex" -B "$cache/z80ex-build" -DZ80EX_STATIC_ONLY=1 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache/z80ex" >/dev/null
  cmake --build "$cache/z80ex-build" -j4 >/dev/null
  cmake --install "$cache/z80ex-build" >/dev/null
fi

emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release -DBASZ80_TESTS=OFF \
  -DBASZ80_PASMO_SOURCE="$pasmo" \
  -DBASZ80_BOARD_Z80EX_INCLUDE_DIR="$cache/z80ex/include" \
  -DBASZ80_BOARD_Z80EX_LIBRARY="$cache/z80ex/lib/libz80ex.a" \
  -DBASZ80_DEBUGGER_DASM_LIBRARY="$cache/z80ex/lib/libz80ex_dasm.a" >/dev/null
cmake --build "$out/cmake" --target basz80web -j4

site=$out/site
rm -rf "$site"
mkdir -p "$site"
cp web/index.html web/lezione.html web/style.css web/page.js web/basz80.js web/sw.js "$site"/
cp "$out/cmake/src/web/basz80-core.js" "$out/cmake/src/web/basz80-core.wasm" "$site"/
# The examples menu: every examples/*.bas, as text.
node -e '
  const fs = require("fs"), path = require("path");
  const examples = {};
  for (const file of fs.readdirSync("examples").sort())
    if (file.endsWith(".bas")) examples[path.basename(file, ".bas")] = fs.readFileSync("examples/" + file, "utf8");
  fs.writeFileSync(process.argv[1], "window.basz80Examples = " + JSON.stringify(examples, null, 1) + ";\n");
' "$site/examples.js"
echo "build-web/site: $(du -sk "$site" | cut -f1) KiB"
