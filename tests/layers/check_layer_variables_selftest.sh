#!/usr/bin/env bash
# The variable check must pass on the layers' libraries as built, and fail once a layer's
# library uses another layer's variable: a copy of the libraries gets one planted, a
# variable of core's library that an object of the gateway's reads.
#
# usage: check_layer_variables_selftest.sh LIBRARY_FOLDER
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
libraries=${1:?usage: check_layer_variables_selftest.sh LIBRARY_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! bash "$here/check_layer_variables.sh" "$libraries" >"$work/clean.log"; then
  echo "selftest: the libraries as built fail the check:"
  cat "$work/clean.log"
  exit 1
fi

cp "$libraries"/libtavin_*.a "$work/"
printf 'int g_planted = 1;\n' >"$work/planted_core.cpp"
printf 'extern int g_planted;\nint PlantedRead() { return g_planted; }\n' >"$work/planted_gateway.cpp"
for part in core gateway; do
  c++ -c "$work/planted_$part.cpp" -o "$work/planted_$part.o" || exit 1
  ar r "$work/libtavin_$part.a" "$work/planted_$part.o" 2>/dev/null || exit 1
done
if bash "$here/check_layer_variables.sh" "$work" >"$work/planted.log"; then
  echo "selftest: a planted use of another layer's variable passed the check:"
  cat "$work/planted.log"
  exit 1
fi
if ! grep -qx "gateway uses core's variable g_planted" "$work/planted.log"; then
  echo "selftest: the check failed without naming the planted use:"
  cat "$work/planted.log"
  exit 1
fi
echo "layer variables selftest: the planted use fails the check, the libraries pass"
