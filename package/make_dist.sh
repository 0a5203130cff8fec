#!/usr/bin/env bash
# Packs the integrator's archives: make_dist.sh OUT_DIR VERSION LINUX_DIR WIN32_DIR WIN64_DIR
#   LINUX_DIR holds libtavininterfaceqr.so, libtavininterfaceqr.so.debug, mis-host and
#   gateway-sim; WIN32_DIR and WIN64_DIR (the 32-bit and the 64-bit Windows build) each hold
#   tavininterfaceqr.dll, the import libraries libtavininterfaceqr.dll.a (MinGW) and
#   tavininterfaceqr.lib (MSVC-style), mis-host.exe and gateway-sim.exe. The header, the
#   export list, the settings sample, the reference and the manual (README.md, its pictures,
#   examples/) come from this checkout. Writes OUT_DIR/tavininterfaceqr-VERSION-win32.zip,
#   OUT_DIR/tavininterfaceqr-VERSION-win64.zip and
#   OUT_DIR/tavininterfaceqr-VERSION-linux-x86_64.tar.gz, each with one top folder of the
#   archive's own name.
set -euo pipefail

if [ "$#" -ne 5 ]; then
  echo "usage: make_dist.sh OUT_DIR VERSION LINUX_DIR WIN32_DIR WIN64_DIR" >&2
  exit 2
fi
out=$1 version=$2 linux_in=$3 win32_in=$4 win64_in=$5
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=manual_files.sh
source "$root/package/manual_files.sh"

linux_files="libtavininterfaceqr.so libtavininterfaceqr.so.debug mis-host gateway-sim"
windows_files="tavininterfaceqr.dll libtavininterfaceqr.dll.a tavininterfaceqr.lib mis-host.exe
gateway-sim.exe"
source_files="include/abmcs.h package/mis.ini package/REFERENCE.txt"

require() {
  if [ ! -s "$1" ]; then
    echo "make_dist: missing or empty: $1" >&2
    exit 1
  fi
}

# The text files an integrator opens in an editor get the system's own line ends.
to_crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

linux_name="tavininterfaceqr-$version-linux-x86_64"
win32_name="tavininterfaceqr-$version-win32"
win64_name="tavininterfaceqr-$version-win64"
mkdir -p "$stage/$linux_name" "$stage/$win32_name" "$stage/$win64_name"

for f in $linux_files; do require "$linux_in/$f"; cp -p "$linux_in/$f" "$stage/$linux_name/"; done
for f in $windows_files; do
  require "$win32_in/$f"
  require "$win64_in/$f"
  cp -p "$win32_in/$f" "$stage/$win32_name/"
  cp -p "$win64_in/$f" "$stage/$win64_name/"
done
for f in $source_files src/entry/tavininterfaceqr.def; do require "$root/$f"; done
for f in $source_files; do cp "$root/$f" "$stage/$linux_name/"; done
for top in "$win32_name" "$win64_name"; do
  cp "$root/include/abmcs.h" "$root/src/entry/tavininterfaceqr.def" "$stage/$top/"
  to_crlf "$root/package/mis.ini" "$stage/$top/mis.ini"
  to_crlf "$root/package/REFERENCE.txt" "$stage/$top/REFERENCE.txt"
done
chmod 0755 "$stage/$linux_name/mis-host" "$stage/$linux_name/gateway-sim"

# The manual that REFERENCE.txt and mis.ini send the reader to, in every archive.
while read -r f; do
  require "$root/$f"
  for top in "$linux_name" "$win32_name" "$win64_name"; do
    mkdir -p "$stage/$top/$(dirname "$f")"
    cp -p "$root/$f" "$stage/$top/$f"
  done
done < <(manual_files "$root")
packed_readme "$root/README.md" >"$stage/$linux_name/README.md"
packed_readme "$root/README.md" >"$stage/README.lf"
for top in "$win32_name" "$win64_name"; do to_crlf "$stage/README.lf" "$stage/$top/README.md"; done
rm "$stage/README.lf"

rm -f "$out/$linux_name.tar.gz" "$out/$win32_name.zip" "$out/$win64_name.zip"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -czf "$out/$linux_name.tar.gz" \
  "$linux_name"
for top in "$win32_name" "$win64_name"; do (cd "$stage" && zip -q -r -X "$out/$top.zip" "$top"); done
echo "$out/$win32_name.zip"
echo "$out/$win64_name.zip"
echo "$out/$linux_name.tar.gz"
