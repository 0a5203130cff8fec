#!/usr/bin/env bash
# Runs a GoogleTest program as N shards side by side and fails when one of them fails; each
# shard's output follows the others' once all have ended.
#   in_shards.sh N [wine|wine64] PROGRAM ARGS...
# Under Wine the prefix is made ready first, so that the shards do not all set it up at once.
shards=$1
shift
if [[ "$(basename "$1")" == wine* ]]; then
    "$1" wineboot >/dev/null 2>&1 </dev/null
    # A virtual display has no window manager, and Wine waits two seconds for one whenever
    # a window that it leaves to the manager is hidden: every progress dialog would take
    # that long to close. The program's windows are left unmanaged, as in effect they are.
    "$1" reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$2")\\X11 Driver" \
        /v Managed /d N /f >/dev/null 2>&1 </dev/null
fi
outputs=$(mktemp -d)
pids=()
for ((shard = 0; shard < shards; ++shard)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$@" >"$outputs/$shard" 2>&1 &
    pids+=($!)
done
status=0
for ((shard = 0; shard < shards; ++shard)); do
    if ! wait "${pids[$shard]}"; then
        status=1
    fi
done
for ((shard = 0; shard < shards; ++shard)); do
    echo "---- shard $shard of $shards"
    cat "$outputs/$shard"
done
rm -rf "$outputs"
exit "$status"
