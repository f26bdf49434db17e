#!/usr/bin/env bash
# Packages the VS Code extension of editors/vscode as a .vsix with @vscode/vsce, after
# testing its grammar on the examples, and checks the package's manifest. The npm
# packages come from package-lock.json (npm ci), from the local cache when it holds them,
# so that a machine that installed them once packages offline. Prints the .vsix's path;
# BASZ80_VSIX_DIR picks its folder (build-vscode/ by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages nodejs
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "package-vscode.sh: @vscode/vsce needs Node.js 20 or later (found $(node --version))" >&2
  exit 1
fi
command -v npm >/dev/null 2>&1 || require_packages npm

cd "$root/editors/vscode"
npm ci --prefer-offline --no-audit --no-fund --loglevel=error
node --test test/grammar.test.js

out=${BASZ80_VSIX_DIR:-$root/build-vscode}
mkdir -p "$out"
version=$(node -p 'require("./package.json").version')
vsix="$out/basz80-$version.vsix"
npx --no-install vsce package --skip-license --allow-missing-repository --out "$vsix" >/dev/null
BASZ80_VSIX="$vsix" node --test test/manifest.test.js
echo "$vsix"
