# shellcheck shell=bash
# Sourced by the example tests: the library in a folder of its own with a mis.ini that points
# at a gateway-sim of the test's own, as an integrator sets a till up.
#   start_gateway_sim GATEWAY_SIM   sets WORK (removed at exit), SIM_PID and PORT
#   make_lib_folder LIBRARY         copies the library into $WORK/lib, writes its mis.ini
#   stop_gateway_sim                ends the simulator; its port is then one nobody answers
#   gbk TEXT                        TEXT (UTF-8) as GBK bytes, to look for in the library's log
#   expect_exchanges WANT WHAT      fails unless the simulator's record is WANT
#   expect_gbk_requests N TEXT      fails unless N requests in the library's log carry TEXT
#                                   as GBK
# shellcheck disable=SC2034 # the exit status for a skipped test, used by the tests
SKIPPED=77
WORK=$(mktemp -d)
SIM_PID=""
trap 'stop_gateway_sim; rm -rf "$WORK"' EXIT

stop_gateway_sim() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=""
  fi
}

start_gateway_sim() {
  "$1" --port 0 --mode 0 </dev/null >"$WORK/sim.out" 2>&1 &
  SIM_PID=$!
  PORT=""
  for _ in $(seq 1 50); do
    PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/sim.out" | head -n 1)
    [ -n "$PORT" ] && return 0
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: gateway-sim did not start:"
  cat "$WORK/sim.out"
  exit 1
}

make_lib_folder() {
  mkdir "$WORK/lib"
  cp "$1" "$WORK/lib/"
  cat >"$WORK/lib/mis.ini" <<INI
[MISINFO]
MIS_SERVER_IP=127.0.0.1
TIME_OUT=5
SILENCERUN=1
[WAINFO]
MISMODE=0
QRSERVERPORT=$PORT
INI
}

# The simulator's own record: host type, gateway type and answer per exchange.
gateway_exchanges() { awk '$2 == "host" { print $3, $5, $6 }' "$WORK/sim.out"; }

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

expect_exchanges() {
  if [ "$(gateway_exchanges)" != "$1" ]; then
    echo "FAIL: the gateway saw other exchanges than $2:"
    cat "$WORK/sim.out"
    exit 1
  fi
}

# Bytes, not text: a request that reached the library as UTF-8 or as '?' does not match.
expect_gbk_requests() {
  local requests
  requests=$(grep -aF -- "]-->" "$WORK"/lib/log/TavinInterfaceLog.*.txt | grep -acF -- "$(gbk "$2")")
  if [ "$requests" != "$1" ]; then
    echo "FAIL: $requests of the $1 requests in the library's log carry $2 in GBK"
    exit 1
  fi
}
