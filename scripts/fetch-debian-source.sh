#!/usr/bin/env bash
# fetch-debian-source.sh PACKAGE VERSION DEST
# Unpacks Debian's source package PACKAGE at VERSION into DEST/PACKAGE-VERSION (and
# keeps the .dsc, .orig and .debian files beside it, for the zip's sorgenti/), reusing
# an earlier unpack. apt runs with private folders built from the machine's own deb
# entries turned into deb-src ones: nothing in /etc/apt changes. Needs dpkg-dev.
# Debian's own patches are applied, as for Debian's build. Prints the unpacked folder.
set -euo pipefail
package=$1 version=${2%+b*} dest=$3 # a binary-only rebuild (+b1) has its source's version
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
tree=$dest/$package-${version%%-*}
if [ -f "$tree/.fetched" ]; then
  echo "$tree"
  exit 0
fi
command -v dpkg-source >/dev/null || { echo "dpkg-source is missing (apt-get install dpkg-dev)" >&2; exit 1; }
apt_dir=$dest/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc"
: >"$apt_dir/sources.list"
# One-line deb entries and deb822 .sources files alike become deb-src entries.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^deb\s/deb-src /p' "$list" >>"$apt_dir/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  awk '
    /^Types:/ { types = $0; next }
    /^URIs:/ { uris = $2 } /^Suites:/ { $1 = ""; suites = $0 } /^Components:/ { $1 = ""; comps = $0 }
    /^Signed-By:/ { signed = $2 }
    /^$/ { flush() } END { flush() }
    function flush(  n, s, i) {
      if (types ~ /deb/ && uris != "") {
        n = split(suites, s, " ")
        for (i = 1; i <= n; i++) printf "deb-src [signed-by=%s] %s %s%s\n", signed, uris, s[i], comps
      }
      types = uris = suites = comps = signed = ""
    }' "$sources" >>"$apt_dir/sources.list"
done
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=-"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq >&2
(cd "$dest" && apt-get "${apt_options[@]}" source --download-only -qq "$package=$version" >&2)
rm -rf "$tree"
(cd "$dest" && dpkg-source -x "${package}_${version}.dsc" "$tree" >&2)
touch "$tree/.fetched"
echo "$tree"
