#!/usr/bin/env bash
# examples/python/till.py as an integrator runs it: the library copied into a folder of its
# own with a mis.ini that points at gateway-sim. Passes when till.py exits 0 and the
# simulator saw each of its transactions answered "00".
#   till_py_test.sh TILL_PY GATEWAY_SIM LIBRARY
set -u
TILL_PY=$(realpath "$1")
GATEWAY_SIM=$(realpath "$2")
LIBRARY=$(realpath "$3")
SKIPPED=77

if ! command -v python3 >/dev/null; then
  echo "python3 not found: skipped (./run setup installs it)"
  exit "$SKIPPED"
fi

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$GATEWAY_SIM" --port 0 --mode 0 </dev/null >"$WORK/sim.out" 2>&1 &
SIM_PID=$!
port=""
for _ in $(seq 1 50); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/sim.out" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "FAIL: gateway-sim did not start:"
  cat "$WORK/sim.out"
  exit 1
fi

mkdir "$WORK/lib"
cp "$LIBRARY" "$WORK/lib/"
cat >"$WORK/lib/mis.ini" <<INI
[MISINFO]
MIS_SERVER_IP=127.0.0.1
TIME_OUT=5
SILENCERUN=1
[WAINFO]
MISMODE=0
QRSERVERPORT=$port
INI

# From the library's folder with no argument: the default is the file name in that folder.
(cd "$WORK/lib" && python3 "$TILL_PY")
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: till.py exited with $status"
  exit 1
fi

# The simulator's own record: host type, gateway type and answer per exchange.
want="1 1 00
9 8 00
5 5 00
1 1 00
V 10 00
S 12 00"
got=$(awk '$2 == "host" { print $3, $5, $6 }' "$WORK/sim.out")
if [ "$got" != "$want" ]; then
  echo "FAIL: the gateway saw other exchanges than a payment, query, refund, payment, void and settlement:"
  cat "$WORK/sim.out"
  exit 1
fi
echo "ok: till.py ran its six transactions against gateway-sim on port $port"
