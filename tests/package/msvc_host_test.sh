#!/usr/bin/env bash
# A host built the way MSVC-style toolchains build one links tavininterfaceqr.lib and calls
# Abmcs under Wine:
#   msvc_host_test.sh CLANG LLD_LINK LLVM_DLLTOOL INCLUDE_DIR LIB DLL WORK_DIR PTR EMULATOR...
# clang compiles msvc_host.c for the DLL's machine (PTR, the size of its pointers: 4 for
# i686-pc-windows-msvc, 8 for x86_64-pc-windows-msvc), lld-link links it against LIB and a
# kernel32 import library made here (no SDK, no C runtime), and the program runs in WORK_DIR
# beside a copy of DLL. Fails when the link or the call fails; exits 77 (skipped) when clang
# or lld-link is not installed.
set -euo pipefail

if [ "$#" -lt 9 ]; then
  echo "usage: msvc_host_test.sh CLANG LLD_LINK LLVM_DLLTOOL INCLUDE_DIR LIB DLL WORK_DIR" \
    "PTR EMULATOR..." >&2
  exit 2
fi
clang=$1 lld_link=$2 dlltool=$3 include_dir=$4 lib=$5 dll=$6 work=$7 pointer=$8
shift 8
case "$pointer" in
  4) target=i686-pc-windows-msvc machine=i386 ;;
  8) target=x86_64-pc-windows-msvc machine=i386:x86-64 ;;
  *)
    echo "msvc_host_test.sh: PTR is 4 or 8, not $pointer" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in "$clang" "$lld_link"; do
  if [[ "$tool" == *-NOTFOUND ]] || ! command -v "$tool" >/dev/null; then
    echo "SKIP: ${tool%-NOTFOUND} is not installed (./run setup installs clang and lld)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
# x64 decorates no name: kernel32's functions are imported as the .def names them, less
# the 32-bit decoration.
if [ "$pointer" = 8 ]; then
  sed 's/@[0-9]*$//' "$here/msvc_host_kernel32.def" >"$work/kernel32.def"
else
  cp "$here/msvc_host_kernel32.def" "$work/kernel32.def"
fi
"$dlltool" -m "$machine" -d "$work/kernel32.def" -l "$work/kernel32.lib" -k
"$clang" --target="$target" -ffreestanding -O2 -Wall -Wextra -Werror \
  -I "$include_dir" -c "$here/msvc_host.c" -o "$work/msvc_host.obj"
"$lld_link" /nologo /entry:HostMain /nodefaultlib /subsystem:console \
  /out:"$work/msvc_host.exe" "$work/msvc_host.obj" "$lib" "$work/kernel32.lib"
cp "$dll" "$work/"

status=0
output=$(cd "$work" && "$@" msvc_host.exe) || status=$?
printf 'status %d, response %s\n' "$status" "$output"
# The answer on standard output shows that the host really ran; Wine may end with status 0
# without having started a program.
[ "$status" -eq 0 ] && [[ "$output" == 00\|* ]]
