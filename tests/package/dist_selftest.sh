#!/usr/bin/env bash
# The packing and the archive check, on stand-in artefacts (no build needed):
#   dist_selftest.sh SOURCE_ROOT WORK_DIR
# Packing stand-ins must give archives that the check accepts; a missing artefact must stop
# the packing, and an archive with a file too many or too few (the manual's among them)
# must fail the check, and so must a zip whose programs are built for the other machine.
set -euo pipefail

root=$1 work=$2
rm -rf "$work"
mkdir -p "$work/linux" "$work/win32" "$work/win64" "$work/out"
for f in libtavininterfaceqr.so libtavininterfaceqr.so.debug mis-host gateway-sim; do
  echo "stand-in $f" >"$work/linux/$f"
done
# The Windows programs' stand-ins carry a PE header's machine field (i386: 4c 01, x86-64:
# 64 86), the one thing of them that the check reads.
pe_stand_in() {
  printf 'MZ%058d\x40\x00\x00\x00PE\x00\x00%b' 0 "$1"
  echo "stand-in $2"
}
for bits in 32 64; do
  machine='\x4c\x01'
  [ "$bits" = 64 ] && machine='\x64\x86'
  for f in tavininterfaceqr.dll mis-host.exe gateway-sim.exe; do
    pe_stand_in "$machine" "$f" >"$work/win$bits/$f"
  done
  for f in libtavininterfaceqr.dll.a tavininterfaceqr.lib; do
    echo "stand-in $f" >"$work/win$bits/$f"
  done
done

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

version=9.8.7.6
bash "$root/package/make_dist.sh" "$work/out" "$version" "$work/linux" "$work/win32" \
  "$work/win64" >/dev/null
bash "$root/package/check_dist.sh" "$work/out" "$version" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log" >&2; fail "the check refused freshly packed archives"; }

# The Linux sample is the source's, byte for byte; the Windows one differs only in CR LF.
top="tavininterfaceqr-$version"
tar -xzOf "$work/out/$top-linux-x86_64.tar.gz" "$top-linux-x86_64/mis.ini" |
  cmp -s - "$root/package/mis.ini" || fail "the tarball's mis.ini is not the sample"
for bits in 32 64; do
  unzip -p "$work/out/$top-win$bits.zip" "$top-win$bits/mis.ini" | tr -d '\r' |
    cmp -s - "$root/package/mis.ini" || fail "the win$bits zip's mis.ini is not the sample with CR LF"
  mv "$work/win$bits/mis-host.exe" "$work/mis-host.exe"
  if bash "$root/package/make_dist.sh" "$work/bad" "$version" "$work/linux" "$work/win32" \
    "$work/win64" >/dev/null 2>&1; then
    fail "packing went on without the win$bits mis-host.exe"
  fi
  mv "$work/mis-host.exe" "$work/win$bits/mis-host.exe"
done

# The 32-bit DLL packed into the 64-bit zip, as swapped build folders would pack it.
rm -rf "$work/swapped" "$work/swap-in"
cp -r "$work/win64" "$work/swap-in"
cp "$work/win32/tavininterfaceqr.dll" "$work/swap-in/"
bash "$root/package/make_dist.sh" "$work/swapped" "$version" "$work/linux" "$work/win32" \
  "$work/swap-in" >/dev/null
bash "$root/package/check_dist.sh" "$work/swapped" "$version" >"$work/swapped.log" 2>&1 &&
  fail "the check accepted a 64-bit zip holding the 32-bit DLL"
grep -q "tavininterfaceqr.dll in .*win64.zip is built for machine '014c', not 8664" \
  "$work/swapped.log" || fail "the check did not say which file is built for the wrong machine"

# A tarball with a file too many, then a zip with a file too few.
extract="$work/extract"
mkdir -p "$extract"
tar -C "$extract" -xzf "$work/out/$top-linux-x86_64.tar.gz"
echo stray >"$extract/$top-linux-x86_64/stray.txt"
cp -r "$work/out" "$work/more"
tar -C "$extract" -czf "$work/more/$top-linux-x86_64.tar.gz" "$top-linux-x86_64"
bash "$root/package/check_dist.sh" "$work/more" "$version" >/dev/null 2>&1 &&
  fail "the check accepted a tarball with an extra file"
cp -r "$work/out" "$work/fewer"
zip -q -d "$work/fewer/$top-win32.zip" "$top-win32/libtavininterfaceqr.dll.a"
bash "$root/package/check_dist.sh" "$work/fewer" "$version" >/dev/null 2>&1 &&
  fail "the check accepted a zip without the import library"
rm -rf "$work/fewer"
cp -r "$work/out" "$work/fewer"
zip -q -d "$work/fewer/$top-win64.zip" "$top-win64/tavininterfaceqr.lib"
bash "$root/package/check_dist.sh" "$work/fewer" "$version" >/dev/null 2>&1 &&
  fail "the check accepted a 64-bit zip without the MSVC-style import library"

# The manual must ship: an archive without README.md, without examples/, or without a
# picture README shows is refused.
for missing in "$top-win32/README.md" "$top-win32/examples/*" "$top-win32/docs/dialog-scan.png"; do
  rm -rf "$work/manual"
  cp -r "$work/out" "$work/manual"
  zip -q -d "$work/manual/$top-win32.zip" "$missing"
  bash "$root/package/check_dist.sh" "$work/manual" "$version" >/dev/null 2>&1 &&
    fail "the check accepted a zip without $missing"
done
rm -rf "$extract"/* "$work/manual"
cp -r "$work/out" "$work/manual"
tar -C "$extract" -xzf "$work/out/$top-linux-x86_64.tar.gz"
rm -r "$extract/$top-linux-x86_64/examples"
tar -C "$extract" -czf "$work/manual/$top-linux-x86_64.tar.gz" "$top-linux-x86_64"
bash "$root/package/check_dist.sh" "$work/manual" "$version" >"$work/manual.log" 2>&1 &&
  fail "the check accepted a tarball without examples/"
# Its links name files of the archive: the packed README names the sample beside it.
packed=$(tar -xzOf "$work/out/$top-linux-x86_64.tar.gz" "$top-linux-x86_64/README.md")
grep -qF '[`mis.ini`](mis.ini)' <<<"$packed" ||
  fail "the packed README does not link the sample beside it"

[ "$status" -eq 0 ] && echo "packing and check: stand-ins packed, accepted; faults refused"
exit "$status"
