#!/usr/bin/env bash
# The shipped shared object loads into any host: no sanitizer runtime among the libraries
# it needs, no debug sections left in it, and Abmcs its only export.
set -eu
so=$1
[ -f "$so" ] || { echo "$so not found (./run build puts it there)"; exit 1; }

needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "needs:"; echo "$needed"
if grep -E 'asan|ubsan|tsan|lsan' <<<"$needed"; then
    echo "a sanitizer runtime is needed"; exit 1
fi

if readelf -S "$so" | grep -q '\.debug_info'; then
    echo "debug information not split off"; exit 1
fi

exports=$(nm -D --defined-only "$so" | awk '{print $3}' | sed 's/@.*//' | sort -u)
echo "exports:"; echo "$exports"
[ "$exports" = "Abmcs" ] || { echo "expected Abmcs alone"; exit 1; }
echo "ok"
