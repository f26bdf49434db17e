#!/usr/bin/env bash
# build-windows-deps.sh [DEST]
# Builds basz80's Windows dependencies from Debian's own source packages, at the
# versions the Linux build uses, with the project's MinGW-w64 toolchain:
#   DEST/bin/pasmo.exe                      the assembler, one static program
#   DEST/lib/libz80ex.a, DEST/include/z80ex the simulated board's Z80, a static library
#   DEST/sorgenti/                          the Debian source packages they came from
# DEST defaults to build-windows/deps (BASZ80_WINDOWS_BUILD_DIR/deps). A finished DEST
# is reused while the versions and the recipe stay the same (DEST/.versions). Prints DEST, the prefix that
# cmake/mingw-w64-x86_64.cmake takes as BASZ80_WINDOWS_DEPS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
require_packages dpkg-dev cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix

# The versions of the Linux build's packages: pasmo, and libz80ex-dev's source z80ex.
# A machine without them builds these.
PASMO_VERSION=0.5.3-7
Z80EX_VERSION=1.1.21-2
installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}
v=$(installed_source_version pasmo) && [ -n "$v" ] && PASMO_VERSION=$v
v=$(installed_source_version libz80ex-dev) && [ -n "$v" ] && Z80EX_VERSION=$v

build=${BASZ80_WINDOWS_BUILD_DIR:-$root/build-windows}
dest=${1:-$build/deps}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
# A change to this script or to the toolchain file builds them again.
recipe=$(cat "$0" "$root/cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-16)
versions="pasmo $PASMO_VERSION, z80ex $Z80EX_VERSION, recipe $recipe"
if [ -f "$dest/.versions" ] && [ "$(cat "$dest/.versions")" = "$versions" ] &&
  [ -f "$dest/bin/pasmo.exe" ] && [ -f "$dest/lib/libz80ex.a" ]; then
  echo "$dest"
  exit 0
fi
rm -rf "$dest/bin" "$dest/lib" "$dest/include" "$dest/work" "$dest/.versions"
sources=$dest/sorgenti
pasmo_tree=$("$root/scripts/fetch-debian-source.sh" pasmo "$PASMO_VERSION" "$sources")
z80ex_tree=$("$root/scripts/fetch-debian-source.sh" z80ex "$Z80EX_VERSION" "$sources")
host=x86_64-w64-mingw32
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

echo "== pasmo $PASMO_VERSION for Windows" >&2
# Built out of the unpacked tree, which stays as Debian made it for sorgenti/.
work=$dest/work
mkdir -p "$work/pasmo"
(cd "$work/pasmo" &&
  "$pasmo_tree/configure" --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    CXX=$host-g++-posix CXXFLAGS="-O2" LDFLAGS="-static -static-libgcc -static-libstdc++ -s" \
    >configure.log 2>&1 || { tail -n 30 configure.log >&2; exit 1; }
  make -j"$jobs" >make.log 2>&1 || { tail -n 30 make.log >&2; exit 1; })
mkdir -p "$dest/bin"
cp "$work/pasmo/pasmo.exe" "$dest/bin/pasmo.exe"

echo "== libz80ex $Z80EX_VERSION for Windows" >&2
cmake -S "$z80ex_tree" -B "$work/z80ex" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZ80EX_STATIC_ONLY=ON -DCMAKE_INSTALL_PREFIX="$dest" \
  -DCMAKE_INSTALL_LIBDIR=lib >"$work/z80ex.log" 2>&1 || { tail -n 30 "$work/z80ex.log" >&2; exit 1; }
cmake --build "$work/z80ex" -j"$jobs" >>"$work/z80ex.log" 2>&1 || { tail -n 30 "$work/z80ex.log" >&2; exit 1; }
cmake --install "$work/z80ex" >>"$work/z80ex.log" 2>&1 || { tail -n 30 "$work/z80ex.log" >&2; exit 1; }
# The library's own CMake picks lib64 or lib by the compiler's folders.
[ -f "$dest/lib/libz80ex.a" ] || { [ -f "$dest/lib64/libz80ex.a" ] && mv "$dest/lib64" "$dest/lib"; }
[ -f "$dest/lib/libz80ex.a" ] || { echo "libz80ex.a was not built" >&2; exit 1; }
rm -rf "$work" "$sources/.apt"
echo "$versions" >"$dest/.versions"
echo "$dest"
