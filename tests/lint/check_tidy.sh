#!/usr/bin/env bash
# clang-tidy (.clang-tidy at the root) over every translation unit of the build folder
# given, which holds compile_commands.json. Any finding fails.
set -eu
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# run-clang-tidy always asks for colours; the log wants plain text.
plain() { sed 's/\x1b\[[0-9;]*m//g'; }
# Our own sources only; cJSON and GoogleTest are not ours to fix.
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$root/(src|tools|tests)/" >"$out" 2>&1; then
    plain <"$out"
    echo "tidy: failed"
    exit 1
fi
if plain <"$out" | grep -E '(warning|error):'; then
    echo "tidy: findings above"
    exit 1
fi
echo "tidy: no findings"
