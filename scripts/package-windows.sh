#!/usr/bin/env bash
# Makes build-windows/basz80-windows.zip for Windows users, one folder basz80/ with:
#   basz80.exe (stripped, with the simulated board) and pasmo.exe beside it;
#   manuale.html, docs/manuale.md as one self-contained HTML page, pictures inside;
#   examples/, the example programs; LEGGIMI.txt, the first page;
#   licenze/, basz80's licence, the GPL texts of pasmo and z80ex, THIRD-PARTY.md;
#   sorgenti/, the Debian source packages pasmo.exe and libz80ex were built from, and
#   basz80's own sources (git archive of HEAD).
# Builds basz80.exe and its dependencies first (scripts/build-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages pandoc zip binutils-mingw-w64-x86-64

"$root/scripts/build-windows.sh" >/dev/null
build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
deps=$(BASZ80_WINDOWS_BUILD_DIR=$build "$root/scripts/build-windows-deps.sh")
stage=$build/package/basz80
rm -rf "$build/package"
mkdir -p "$stage/examples" "$stage/licenze" "$stage/sorgenti"

x86_64-w64-mingw32-strip -o "$stage/basz80.exe" "$build/basz80.exe"
cp "$deps/bin/pasmo.exe" "$stage/"
# GitHub's heading identifiers, which the manual's own index links use; pagetitle names
# the page without a second title above the manual's own; the pictures go inside.
pandoc -f markdown+gfm_auto_identifiers -t html5 -s --self-contained --resource-path="$root/docs" \
  --metadata pagetitle="basz80: manuale d'uso" --metadata lang=it -o "$stage/manuale.html" \
  "$root/docs/manuale.md"
cp "$root"/examples/*.bas "$stage/examples/"

# The licences, with the line ends Notepad expects.
crlf() { perl -pe 's/\r?\n/\r\n/' <"$1" >"$2"; }
crlf "$root/LICENSE" "$stage/licenze/basz80-MIT.txt"
crlf "$root/THIRD-PARTY.md" "$stage/licenze/THIRD-PARTY.md"
pasmo_tree=$(find "$deps/sorgenti" -maxdepth 1 -type d -name 'pasmo-*' | head -n 1)
z80ex_tree=$(find "$deps/sorgenti" -maxdepth 1 -type d -name 'z80ex-*' | head -n 1)
crlf "$pasmo_tree/COPYING" "$stage/licenze/pasmo-GPL-2.0.txt"
crlf "$z80ex_tree/COPYING" "$stage/licenze/z80ex-GPL-2.0-or-later.txt"
# The exact sources: Debian's source packages (dpkg-source -x NAME.dsc unpacks one).
cp "$deps"/sorgenti/*.dsc "$deps"/sorgenti/*.orig.tar.* "$deps"/sorgenti/*.debian.tar.* "$stage/sorgenti/"
version=$(sed -n 's/^project(basz80 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" archive --format=tar.gz --prefix="basz80-$version/" -o "$stage/sorgenti/basz80-$version.tar.gz" HEAD
fi

# The first page in the users' language: UTF-8 with a BOM, so that Notepad shows the
# accents, and CR LF line ends. The commands work as typed in the zip's folder, in cmd
# and in PowerShell alike (PowerShell needs the .\ before a program of the folder).
{
  printf '\xef\xbb\xbf'
  perl -pe 's/\n/\r\n/' <<'TEXT'
basz80 per Windows
==================

basz80.exe traduce un programma Integer BASIC per Z80 (NOME.bas) nel listato
assembler NOME.msa; con pasmo.exe, che è qui accanto, ne fa il file da caricare
sulla scheda (--hex, --bin) e con --run lo prova su una scheda Z80 simulata.
Non serve installare niente: basta questa cartella.

Apri il prompt dei comandi (cmd) o PowerShell in questa cartella: in Esplora file,
scrivi cmd nella barra dell'indirizzo e premi Invio. Poi prova:

  .\basz80 examples\blink              scrive examples\blink.msa
  .\basz80 --hex examples\blink        scrive anche examples\blink.hex, con pasmo
  .\basz80 --run examples\semaforo     prova il semaforo sulla scheda simulata

  .\basz80 --help                      mostra tutte le opzioni
  .\basz80                             chiede il nome del programma

Il nome può avere una lettera di unità e una cartella (C:\Lavori\blink). Windows
non distingue maiuscole e minuscole: il listato di Blink.BAS si chiama blink.msa.

manuale.html è il manuale completo, da aprire con il browser. La cartella licenze
contiene le licenze (basz80 è sotto licenza MIT; pasmo e la libreria z80ex della
scheda simulata sono sotto GPL: leggi licenze\THIRD-PARTY.md), la cartella sorgenti
i sorgenti da cui sono stati compilati i programmi.
TEXT
} >"$stage/LEGGIMI.txt"

zip_file=$build/basz80-windows.zip
rm -f "$zip_file"
# Fixed times so that the same sources give the same zip.
find "$stage" -exec touch -d '2000-01-01 00:00:00' {} +
(cd "$build/package" && find basz80 | LC_ALL=C sort | zip -q -X -D "$zip_file" -@)
echo "$zip_file"
