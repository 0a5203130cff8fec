#!/usr/bin/env bash
# The shipped library holds no test seam, no server socket and none of the forms that only
# tests would call: none of their functions is in its symbol table.
#   check_shipped_symbols.sh nm LIBRARY    a shared object or its split-off debug file
#   check_shipped_symbols.sh map MAP       the linker's map of the DLL (shipped stripped)
set -eu
kind=$1
file=$2
[ -f "$file" ] || { echo "$file not found"; exit 1; }
case "$kind" in
    nm) symbols=$(nm -C "$file" 2>&1) ;;
    map) symbols=$(cat "$file") ;;
    *) echo "unknown listing: $kind"; exit 1 ;;
esac

# A listing without the library's own functions is no symbol table of it (a stripped file).
for own in Abmcs PlatformSocketConnect; do
    grep -q "$own" <<<"$symbols" || { echo "$own is not in the listing of $file"; exit 1; }
done

# The seams' setters (platform/test_hooks.h), the server side (platform/server_socket.h), and
# what the library itself does another way: a receipt to a stream (it writes
# ReceiptFileText's bytes), the print file without its device, right-filled BCD, a settings
# file read outside KeptSettingsFile (the map names it mangled).
forbidden='ForTest|PlatformSetMessageBoxHook|PlatformTcpListen|PlatformSocketAccept|PlatformSocketWaitReadable'
forbidden+='|FormatReceipt|WritePrintFile|AsciiToBcdRight|ParsedProfile(::|4)Load'
found=$(grep -E "$forbidden" <<<"$symbols" || true)
if [ -n "$found" ]; then
    echo "in the shipped library:"
    echo "$found"
    exit 1
fi
echo "ok: no test seam, no server socket"
