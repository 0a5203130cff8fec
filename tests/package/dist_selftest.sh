#!/usr/bin/env bash
# The packing and the archive check, on stand-in artefacts (no build needed):
#   dist_selftest.sh SOURCE_ROOT WORK_DIR
# Packing stand-ins must give archives that the check accepts; a missing artefact must stop
# the packing, and an archive with a file too many or too few (the manual's among them)
# must fail the check.
set -euo pipefail

root=$1 work=$2
rm -rf "$work"
mkdir -p "$work/linux" "$work/win32" "$work/out"
for f in libtavininterfaceqr.so libtavininterfaceqr.so.debug mis-host gateway-sim; do
  echo "stand-in $f" >"$work/linux/$f"
done
for f in tavininterfaceqr.dll libtavininterfaceqr.dll.a tavininterfaceqr.lib mis-host.exe \
  gateway-sim.exe; do
  echo "stand-in $f" >"$work/win32/$f"
done

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

version=9.8.7.6
bash "$root/package/make_dist.sh" "$work/out" "$version" "$work/linux" "$work/win32" >/dev/null
bash "$root/package/check_dist.sh" "$work/out" "$version" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log" >&2; fail "the check refused freshly packed archives"; }

# The Linux sample is the source's, byte for byte; the Windows one differs only in CR LF.
top="tavininterfaceqr-$version"
tar -xzOf "$work/out/$top-linux-x86_64.tar.gz" "$top-linux-x86_64/mis.ini" |
  cmp -s - "$root/package/mis.ini" || fail "the tarball's mis.ini is not the sample"
unzip -p "$work/out/$top-win32.zip" "$top-win32/mis.ini" | tr -d '\r' |
  cmp -s - "$root/package/mis.ini" || fail "the zip's mis.ini is not the sample with CR LF"

mv "$work/win32/mis-host.exe" "$work/mis-host.exe"
if bash "$root/package/make_dist.sh" "$work/bad" "$version" "$work/linux" "$work/win32" \
  >/dev/null 2>&1; then
  fail "packing went on without mis-host.exe"
fi
mv "$work/mis-host.exe" "$work/win32/mis-host.exe"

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
