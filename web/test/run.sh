#!/usr/bin/env bash
# The page's tests: builds build-web/ (scripts/build-web.sh), installs puppeteer-core as
# web/package-lock.json pins it, and drives Debian's Chromium against the native basz80
# (BASZ80, default build/basz80, built when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
. scripts/deps.sh
require_packages "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" "${BUILD_PACKAGES[@]}"
require_npm
native=${BASZ80:-$root/build/basz80}
if [ ! -x "$native" ]; then
  cmake -S . -B build -DBASZ80_TESTS=OFF >/dev/null
  cmake --build build --target basz80 -j"$(nproc)"
fi
scripts/build-web.sh
(cd web && npm ci --no-audit --no-fund --silent)
node web/test/page.test.js "$root/build-web/site" "$native"
