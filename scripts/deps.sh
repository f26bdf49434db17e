# Sourced by the other scripts: installs the Debian packages the build needs.

# require_packages PKG...: installs what is missing with apt-get when run as root;
# otherwise prints the one command to run and stops.
require_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 0   # not a Debian system: trust the user
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Packages to build the compiler and run it all the way to the board (pasmo assembles,
# libz80ex simulates), and those the test suite needs on top (xmllint and GTKWave's
# converters read the waveforms back, srec_cat the Intel HEX files). nlohmann-json3-dev
# reads and writes the messages of the debugger for editors (--dap).
BUILD_PACKAGES=(cmake g++ make libz80ex-dev pasmo nlohmann-json3-dev)
TEST_PACKAGES=(libgtest-dev z80asm libxml2-utils gtkwave srecord)
# The page (scripts/build-web.sh): emscripten compiles to WebAssembly, dpkg-dev unpacks
# the sources of pasmo and libz80ex; its tests drive Debian's Chromium from node.
WEB_PACKAGES=(cmake make emscripten dpkg-dev)
WEB_TEST_PACKAGES=(chromium)

# require_npm: node and npm, from Debian (nodejs, npm) unless a node that brings its own
# npm (NodeSource's) is installed already.
require_npm() {
  command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1 && return 0
  require_packages nodejs npm
}
