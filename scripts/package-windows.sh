#!/usr/bin/env bash
# Makes build-windows/basz80-windows.zip for Windows users: basz80.exe, the manual as
# one HTML page (manuale.html, from docs/manuale.md), the example programs and a short
# first page (LEGGIMI.txt).
# Builds basz80.exe first (scripts/build-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages pandoc zip

"$root/scripts/build-windows.sh" >/dev/null
build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
stage=$build/package/basz80
rm -rf "$build/package"
mkdir -p "$stage/examples"

cp "$build/basz80.exe" "$stage/"
# GitHub's heading identifiers, which the manual's own index links use; pagetitle names
# the page without a second title above the manual's own.
pandoc -f markdown+gfm_auto_identifiers -t html5 -s --metadata pagetitle="basz80: manuale d'uso" \
  --metadata lang=it -o "$stage/manuale.html" "$root/docs/manuale.md"
cp "$root"/examples/*.bas "$stage/examples/"
# A first page in the users' language, with the line ends Notepad expects.
perl -pe 's/\n/\r\n/' >"$stage/LEGGIMI.txt" <<'TEXT'
basz80 per Windows
==================

basz80.exe traduce un programma Integer BASIC per Z80 (NOME.bas) nel listato
assembler NOME.msa. Non serve installarlo: basta questa cartella.

Dal prompt dei comandi (cmd) o da PowerShell, nella cartella del programma:

  basz80 blink          legge blink.bas e scrive blink.msa
  basz80                chiede il nome del programma
  basz80 --help         mostra le opzioni

Il nome può avere una lettera di unità e una cartella (C:\Lavori\blink).
La cartella examples contiene i programmi di esempio; manuale.html è il
manuale completo, da aprire con il browser.
TEXT

zip_file=$build/basz80-windows.zip
rm -f "$zip_file"
# Fixed times so that the same sources give the same zip.
find "$stage" -exec touch -d '2000-01-01 00:00:00' {} +
(cd "$build/package" && zip -q -X -r "$zip_file" basz80)
echo "$zip_file"
