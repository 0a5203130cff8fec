#!/usr/bin/env bash
# Checks the integrator's archives: check_dist.sh DIR VERSION
# Each archive must hold exactly its list of files, none empty, under one top folder; the
# Linux programs must be executable and the Windows settings sample must have CR LF line
# ends. Prints each archive's listing.
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: check_dist.sh DIR VERSION" >&2
  exit 2
fi
dir=$1 version=$2
linux_name="tavininterfaceqr-$version-linux-x86_64"
win32_name="tavininterfaceqr-$version-win32"
linux_expected="REFERENCE.txt abmcs.h gateway-sim libtavininterfaceqr.so
libtavininterfaceqr.so.debug mis-host mis.ini"
win32_expected="REFERENCE.txt abmcs.h gateway-sim.exe libtavininterfaceqr.dll.a mis-host.exe
mis.ini tavininterfaceqr.dll tavininterfaceqr.def tavininterfaceqr.lib"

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

tarball="$dir/$linux_name.tar.gz"
zipfile="$dir/$win32_name.zip"
[ -f "$tarball" ] || fail "missing $tarball"
[ -f "$zipfile" ] || fail "missing $zipfile"
[ "$status" -eq 0 ] || exit 1

echo "$tarball:"
tar -tvzf "$tarball"
compare "$tarball" "$linux_name" "$linux_expected" "$(tar -tzf "$tarball")"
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
sample_lines=$(unzip -p "$zipfile" "$win32_name/mis.ini" | wc -l)
crlf_lines=$(unzip -p "$zipfile" "$win32_name/mis.ini" | grep -c $'\r$' || true)
[ "$sample_lines" -gt 0 ] && [ "$sample_lines" -eq "$crlf_lines" ] ||
  fail "mis.ini in the zip: $crlf_lines of $sample_lines lines end in CR LF"

if [ "$status" -eq 0 ]; then echo "check_dist: both archives hold what they should"; fi
exit "$status"
