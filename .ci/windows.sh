#!/usr/bin/env bash
# CI for the Windows port: installs what is missing, builds pasmo.exe and libz80ex.a
# from Debian's sources (cached in the build folder), cross-builds basz80.exe with the
# simulated board and warnings as errors, runs the whole-run tests under wine on the
# unpacked zip and checks the zip's contents. Uses its own build folders, so it runs
# beside the rest of .ci/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
require_packages "${BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix wine wine64 pandoc zip unzip

export BASZ80_WINDOWS_BUILD_DIR=$root/build-ci-windows
export BASZ80_BUILD_DIR=$root/build-ci-windows-native

echo "== Windows: pasmo.exe and libz80ex.a from Debian's sources (cached in the build folder)"
time scripts/build-windows-deps.sh

echo "== Windows: cross-build with the simulated board (warnings as errors)"
BASZ80_CMAKE_ARGS="-DBASZ80_WERROR=ON" scripts/build-windows.sh
grep -q '^BASZ80_SIMULATOR:BOOL=ON' "$BASZ80_WINDOWS_BUILD_DIR/CMakeCache.txt" ||
  { echo "basz80.exe was built without the simulator" >&2; exit 1; }
# Static: the only DLLs they load are the ones every Windows has.
for exe in "$BASZ80_WINDOWS_BUILD_DIR/basz80.exe" "$BASZ80_WINDOWS_BUILD_DIR/pasmo.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u | tr '\n' ' ')
  echo "$(basename "$exe") DLLs: $dlls"
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.dll | msvcrt.dll | USER32.dll | ADVAPI32.dll) ;;
      *) echo "$(basename "$exe") needs $dll, which Windows does not have" >&2; exit 1 ;;
    esac
  done
done

echo "== Windows: whole runs under wine"
scripts/test-windows.sh

echo "== Windows: the users' zip"
zip_file=$(scripts/package-windows.sh)
listing=$(unzip -l "$zip_file")
echo "$listing"
for entry in basz80/basz80.exe basz80/pasmo.exe basz80/manuale.html basz80/LEGGIMI.txt \
  basz80/licenze/basz80-MIT.txt basz80/licenze/pasmo-GPL-2.0.txt basz80/licenze/z80ex-GPL-2.0-or-later.txt \
  basz80/licenze/THIRD-PARTY.md 'basz80/sorgenti/pasmo_[^ ]*\.dsc' 'basz80/sorgenti/z80ex_[^ ]*\.dsc' \
  $(cd examples && printf 'basz80/examples/%s ' *.bas); do
  grep -q " $entry\$" <<<"$listing" || { echo "the zip lacks $entry" >&2; exit 1; }
done
unzip -tq "$zip_file"
# The manual's pictures are inside the page, and the first page starts with a BOM.
unzip -p "$zip_file" basz80/manuale.html | grep -q 'src="data:image/png;base64,' ||
  { echo "manuale.html lacks its pictures" >&2; exit 1; }
test "$(unzip -p "$zip_file" basz80/LEGGIMI.txt | head -c 3 | od -An -tx1 | tr -d ' ')" = efbbbf ||
  { echo "LEGGIMI.txt does not start with a BOM" >&2; exit 1; }
echo "== Windows passed"
