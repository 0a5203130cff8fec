#!/usr/bin/env bash
# The shipped import libraries name no folder of the machine that built them:
#   check_implib_paths.sh SOURCE_DIR BUILD_DIR LIBRARY...
# binutils' dlltool names its members and symbols after the output path, with every
# character other than a letter or digit turned into '_', so both the folders as they are
# and the build folder in that form are looked for.
set -euo pipefail

if [ "$#" -lt 3 ]; then
  echo "usage: check_implib_paths.sh SOURCE_DIR BUILD_DIR LIBRARY..." >&2
  exit 2
fi
source_dir=$1 build_dir=$2
shift 2
mangled=$(printf '%s' "$build_dir" | tr -c 'A-Za-z0-9' '_')

status=0
for lib in "$@"; do
  if [ ! -s "$lib" ]; then
    echo "FAIL: missing or empty: $lib"
    status=1
    continue
  fi
  for needle in "$source_dir" "$build_dir" "$mangled"; do
    if grep -qaF -- "$needle" "$lib"; then
      echo "FAIL: $lib holds the build machine's path: $needle"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "no build path in: $*"
exit "$status"
