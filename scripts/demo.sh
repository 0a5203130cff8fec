# shellcheck shell=bash
# The demo (./run demo [--windows]): a payment, query, refund, void and settlement through
# mis-host against gateway-sim on a free loopback port, then the files the library wrote.
# Sourced by run, which defines ROOT, log and the Wine helpers (scripts/wine.sh).

DEMO_DIR="$ROOT/build/demo"
SIM_PID=""
DEMO_CODE=281234567890123456

stop_simulator() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
  fi
}

# Starts gateway-sim on a free loopback port and sets SIM_PORT from its first line.
start_simulator() {
  local out="$DEMO_DIR/gateway-sim.out"
  build/linux/tools/gateway_sim/gateway-sim --port 0 --mode 0 </dev/null >"$out" 2>&1 &
  SIM_PID=$!
  local i
  for i in $(seq 1 50); do
    SIM_PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)
    [ -n "$SIM_PORT" ] && return 0
    sleep 0.1
  done
  echo "gateway-sim did not start:" >&2
  cat "$out" >&2
  return 1
}

# Runs requests through mis-host (native or under Wine) in the demo folder.
demo_host() {
  if [ "$DEMO_WINDOWS" = 1 ]; then
    (cd "$DEMO_DIR" && wine "$ROOT/build/win32/tools/mis_host/mis-host.exe" --lib tavininterfaceqr.dll "$@")
  else
    (cd "$DEMO_DIR" && "$ROOT/build/linux/tools/mis_host/mis-host" --lib ./libtavininterfaceqr.so "$@")
  fi
}

# The reference field (field 5) of the response that mis-host printed.
reference_of() { sed -n 's/^response: //p' | head -n 1 | cut -d'|' -f5; }

step() { printf '\n\033[1m--- %s\033[0m\n' "$*"; }

# The transactions, in build/demo, with what run built into dist/ and build/.
demo_transactions() {
  DEMO_WINDOWS=0
  [ "${1:-}" = "--windows" ] && DEMO_WINDOWS=1
  rm -rf "$DEMO_DIR"
  mkdir -p "$DEMO_DIR"
  if [ "$DEMO_WINDOWS" = 1 ]; then
    cp dist/win32/tavininterfaceqr.dll "$DEMO_DIR/"
    start_wine
  else
    cp dist/linux/libtavininterfaceqr.so "$DEMO_DIR/"
  fi
  trap 'stop_simulator; [ "$DEMO_WINDOWS" = 1 ] && stop_wine' EXIT
  start_simulator
  log "gateway-sim listens on 127.0.0.1:$SIM_PORT; library and settings in $DEMO_DIR"
  cat >"$DEMO_DIR/mis.ini" <<INI
[MISINFO]
MIS_SERVER_IP=127.0.0.1
TIME_OUT=5
SILENCERUN=1
[WAINFO]
MISMODE=0
QRSERVERPORT=$SIM_PORT
[PRINTINFO]
PRINT_EN=1
INI
  local out ref ref2
  step "payment of 12.50 on channel 1"
  out=$(demo_host "1|1250|OP01||ORDER0001|C01|SHOP01|$DEMO_CODE|1|")
  printf '%s\n' "$out"
  ref=$(printf '%s\n' "$out" | reference_of)
  step "its receipt, in the print file Print.txt (PRINTFLAG=0: the file only)"
  iconv -f GBK -t UTF-8 "$DEMO_DIR/Print.txt" | tr -d '\r'
  step "query of that payment by its reference $ref"
  demo_host "9|0|OP01||$ref|C01||||"
  step "partial refund of 3.00"
  demo_host "5|300|OP01||$ref|C01||||"
  step "another payment of 8.00 on channel 2, then its void"
  out=$(demo_host "1|800|OP01||ORDER0002|C01|SHOP01|$DEMO_CODE|2|")
  printf '%s\n' "$out"
  ref2=$(printf '%s\n' "$out" | reference_of)
  demo_host "V|800|OP01||$ref2|C01||||"
  step "settlement"
  demo_host "S|0|OP01|||C01||||"
  step "the settlement summary, in Settle.txt"
  iconv -f GBK -t UTF-8 "$DEMO_DIR/Settle.txt" | tr -d '\r'
  step "history file"
  iconv -f GBK -t UTF-8 "$DEMO_DIR"/log/QmxTransHistory.* | tr -d '\r'
  step "last lines of the log"
  iconv -f GBK -t UTF-8 "$DEMO_DIR"/log/TavinInterfaceLog.*.txt | tr -d '\r' | tail -n 25
  step "what the gateway saw"
  cat "$DEMO_DIR/gateway-sim.out"
  stop_simulator
}
