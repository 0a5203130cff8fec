#!/usr/bin/env bash
# The shipped library holds no test seam and no server socket: none of their functions is
# in its symbol table.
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

# The seams' setters (platform/test_hooks.h) and the server side (platform/server_socket.h).
forbidden='ForTest|PlatformSetMessageBoxHook|PlatformTcpListen|PlatformSocketAccept|PlatformSocketWaitReadable'
found=$(grep -E "$forbidden" <<<"$symbols" || true)
if [ -n "$found" ]; then
    echo "in the shipped library:"
    echo "$found"
    exit 1
fi
echo "ok: no test seam, no server socket"
