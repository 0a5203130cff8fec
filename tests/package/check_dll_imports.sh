#!/usr/bin/env bash
# The DLL is one file: it exports Abmcs alone (ordinal 1) and imports only system DLLs.
set -eu
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s*\[ *[0-9]+\]' || true)
echo "exports:"; echo "$exports"
[ "$(grep -c . <<<"$exports")" -eq 1 ] || { echo "expected exactly one export"; exit 1; }
grep -qE '\[ *0\] Abmcs$' <<<"$exports" || { echo "Abmcs missing"; exit 1; }
grep -qE 'Ordinal Base\s+1$' <<<"$dump" || { echo "ordinal base is not 1"; exit 1; }

allowed='^(KERNEL32|USER32|GDI32|WS2_32|WSOCK32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|COMDLG32|WINSPOOL|VERSION|SECUR32|CRYPT32|msvcrt)\.dll$'
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
echo "imports:"; echo "$imports"
bad=$(grep -viE "$allowed" <<<"$imports" || true)
[ -z "$bad" ] || { echo "unexpected DLL dependencies: $bad"; exit 1; }
echo "ok"
