#!/usr/bin/env bash
# The DLL is one file: it exports Abmcs alone (ordinal 1) and imports only system DLLs.
set -euo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' )
echo "exports:"; echo "$exports"
[ "$(printf '%s\n' "$exports" | wc -l)" -eq 1 ] || { echo "expected exactly one export"; exit 1; }
printf '%s\n' "$exports" | grep -qE '\[ *0\] Abmcs$' || { echo "Abmcs missing"; exit 1; }
printf '%s\n' "$dump" | grep -q 'Ordinal Base.*1' || { echo "ordinal base is not 1"; exit 1; }

allowed='^(KERNEL32|USER32|GDI32|WS2_32|WSOCK32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|COMDLG32|WINSPOOL|VERSION|msvcrt)\.dll$'
imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')
echo "imports:"; echo "$imports"
bad=$(printf '%s\n' "$imports" | grep -viE "$allowed" || true)
[ -z "$bad" ] || { echo "unexpected DLL dependencies: $bad"; exit 1; }
echo "ok"
