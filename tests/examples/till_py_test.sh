#!/usr/bin/env bash
# examples/python/till.py as an integrator runs it: the library copied into a folder of its
# own with a mis.ini that points at gateway-sim. Passes when till.py exits 0 and the
# simulator saw each of its transactions answered "00".
#   till_py_test.sh TILL_PY GATEWAY_SIM LIBRARY
set -u
TILL_PY=$(realpath "$1")
GATEWAY_SIM=$(realpath "$2")
LIBRARY=$(realpath "$3")
# shellcheck source=tests/examples/lib_folder.sh disable=SC1091
source "$(dirname "${BASH_SOURCE[0]}")/lib_folder.sh"

if ! command -v python3 >/dev/null; then
  echo "python3 not found: skipped (./run setup installs it)"
  exit "$SKIPPED"
fi

start_gateway_sim "$GATEWAY_SIM"
make_lib_folder "$LIBRARY"

# From the library's folder with no argument: the default is the file name in that folder.
(cd "$WORK/lib" && python3 "$TILL_PY")
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: till.py exited with $status"
  exit 1
fi

want="1 1 00
9 8 00
5 5 00
1 1 00
V 10 00
S 12 00"
got=$(gateway_exchanges)
if [ "$got" != "$want" ]; then
  echo "FAIL: the gateway saw other exchanges than a payment, query, refund, payment, void and settlement:"
  cat "$WORK/sim.out"
  exit 1
fi
echo "ok: till.py ran its six transactions against gateway-sim on port $PORT"
