#!/usr/bin/env bash
# Checks the integrator's archives: check_dist.sh DIR VERSION
# Each archive must hold exactly its list of files, none empty, under one top folder, the
# manual among them (README.md, its pictures and examples/, as this checkout has them), and
# every file README links to; the Linux programs must be executable and the Windows
# settings sample and README must have CR LF line ends. Prints each archive's listing.
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: check_dist.sh DIR VERSION" >&2
  exit 2
fi
dir=$1 version=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=manual_files.sh
source "$root/package/manual_files.sh"
manual=$(manual_files "$root")
linux_name="tavininterfaceqr-$version-linux-x86_64"
win32_name="tavininterfaceqr-$version-win32"
linux_expected="REFERENCE.txt abmcs.h gateway-sim libtavininterfaceqr.so
libtavininterfaceqr.so.debug mis-host mis.ini $manual"
win32_expected="REFERENCE.txt abmcs.h gateway-sim.exe libtavininterfaceqr.dll.a mis-host.exe
mis.ini tavininterfaceqr.dll tavininterfaceqr.def tavininterfaceqr.lib $manual"

status=0
fail() {
  echo "check_dist: $*" >&2
  status=1
}

# Compares the archive's listing (directories left out) with the expected file names.
compare() {
  local archive=$1 top=$2 expected=$3 listed
  listed=$(printf '%s\n' "$4" | grep -v '/$' | sort)
  local want
  want=$(printf '%s\n' $expected | sed "s|^|$top/|" | sort)
  if [ "$listed" != "$want" ]; then
    fail "$archive holds other files than expected:"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$listed") >&2 || true
  fi
}

# Every relative link of the archive's README (text on standard input) names a file of the
# archive's listing.
check_links() {
  local archive=$1 top=$2 listing=$3 target
  while read -r target; do
    grep -qxF "$top/$target" <<<"$listing" ||
      fail "$archive: README.md links to $target, which the archive does not hold"
  done < <(grep -o '](\([^)#:]*\))' | sed 's/^](//; s/)$//' | sort -u)
}

# CR LF on every line of a text of the zip.
check_crlf() {
  local name=$1 lines crlf
  lines=$(unzip -p "$zipfile" "$win32_name/$name" | wc -l)
  crlf=$(unzip -p "$zipfile" "$win32_name/$name" | grep -c $'\r$' || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] ||
    fail "$name in the zip: $crlf of $lines lines end in CR LF"
}

tarball="$dir/$linux_name.tar.gz"
zipfile="$dir/$win32_name.zip"
[ -f "$tarball" ] || fail "missing $tarball"
[ -f "$zipfile" ] || fail "missing $zipfile"
[ "$status" -eq 0 ] || exit 1

echo "$tarball:"
tar -tvzf "$tarball"
compare "$tarball" "$linux_name" "$linux_expected" "$(tar -tzf "$tarball")"
tar -xzOf "$tarball" "$linux_name/README.md" 2>/dev/null |
  check_links "$tarball" "$linux_name" "$(tar -tzf "$tarball")"
while read -r mode _ size _ _ name; do
  case "$name" in */) continue ;; esac
  [ "$size" -gt 0 ] || fail "$name is empty"
  case "$name" in
    */mis-host | */gateway-sim) [[ "$mode" == -rwx* ]] || fail "$name is not executable ($mode)" ;;
  esac
done < <(tar -tvzf "$tarball")

echo "$zipfile:"
unzip -l "$zipfile"
compare "$zipfile" "$win32_name" "$win32_expected" "$(unzip -Z1 "$zipfile")"
while read -r size name; do
  case "$name" in */) continue ;; esac
  [ "$size" -gt 0 ] || fail "$name is empty"
done < <(unzip -Z -l "$zipfile" | awk 'NF >= 10 && $1 ~ /^[-d]/ {print $4, $NF}')
unzip -p "$zipfile" "$win32_name/README.md" 2>/dev/null |
  check_links "$zipfile" "$win32_name" "$(unzip -Z1 "$zipfile")"
check_crlf mis.ini
check_crlf README.md

if [ "$status" -eq 0 ]; then echo "check_dist: both archives hold what they should"; fi
exit "$status"
