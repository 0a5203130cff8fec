#!/usr/bin/env bash
# Checks the integrator's archives: check_dist.sh DIR VERSION
# Each archive must hold exactly its list of files, none empty, under one top folder, the
# manual among them (README.md, its pictures and examples/, as this checkout has them), and
# every file README links to; the Linux programs must be executable, the Windows
# settings sample and README must have CR LF line ends, and each zip's programs must be
# built for its machine (the 32-bit zip's for i386, the 64-bit zip's for x86-64). Prints
# each archive's listing.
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
win64_name="tavininterfaceqr-$version-win64"
linux_expected="REFERENCE.txt abmcs.h gateway-sim libtavininterfaceqr.so
libtavininterfaceqr.so.debug mis-host mis.ini $manual"
windows_expected="REFERENCE.txt abmcs.h gateway-sim.exe libtavininterfaceqr.dll.a mis-host.exe
mis.ini tavininterfaceqr.dll tavininterfaceqr.def tavininterfaceqr.lib $manual"
windows_programs="tavininterfaceqr.dll mis-host.exe gateway-sim.exe"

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

# CR LF on every line of a text of the zip: check_crlf ZIP TOP NAME.
check_crlf() {
  local zipfile=$1 top=$2 name=$3 lines crlf
  lines=$(unzip -p "$zipfile" "$top/$name" | wc -l)
  crlf=$(unzip -p "$zipfile" "$top/$name" | grep -c $'\r$' || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] ||
    fail "$name in $zipfile: $crlf of $lines lines end in CR LF"
}

# The machine field of the PE header on standard input (014c i386, 8664 x86-64), or nothing
# when it is no PE file.
pe_machine() {
  local file offset
  file=$(mktemp)
  cat >"$file"
  offset=$(od -An -t u4 --endian=little -j 60 -N 4 "$file" | tr -d ' ')
  if [ -n "$offset" ] && [ "$(od -An -t x1 -j "$offset" -N 4 "$file" | tr -d ' ')" = 50450000 ]; then
    od -An -t x2 --endian=little -j $((offset + 4)) -N 2 "$file" | tr -d ' '
  fi
  rm -f "$file"
}

# A Windows zip: check_zip ZIP TOP MACHINE.
check_zip() {
  local zipfile=$1 top=$2 machine=$3 size name program found
  echo "$zipfile:"
  unzip -l "$zipfile"
  compare "$zipfile" "$top" "$windows_expected" "$(unzip -Z1 "$zipfile")"
  while read -r size name; do
    case "$name" in */) continue ;; esac
    [ "$size" -gt 0 ] || fail "$name is empty"
  done < <(unzip -Z -l "$zipfile" | awk 'NF >= 10 && $1 ~ /^[-d]/ {print $4, $NF}')
  unzip -p "$zipfile" "$top/README.md" 2>/dev/null |
    check_links "$zipfile" "$top" "$(unzip -Z1 "$zipfile")"
  check_crlf "$zipfile" "$top" mis.ini
  check_crlf "$zipfile" "$top" README.md
  for program in $windows_programs; do
    found=$(unzip -p "$zipfile" "$top/$program" 2>/dev/null | pe_machine)
    [ "$found" = "$machine" ] ||
      fail "$program in $zipfile is built for machine '${found:-none}', not $machine"
  done
}

tarball="$dir/$linux_name.tar.gz"
win32_zip="$dir/$win32_name.zip"
win64_zip="$dir/$win64_name.zip"
for archive in "$tarball" "$win32_zip" "$win64_zip"; do
  [ -f "$archive" ] || fail "missing $archive"
done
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

check_zip "$win32_zip" "$win32_name" 014c
check_zip "$win64_zip" "$win64_name" 8664

if [ "$status" -eq 0 ]; then echo "check_dist: the three archives hold what they should"; fi
exit "$status"
