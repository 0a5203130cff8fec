# shellcheck shell=bash
# The demo (./run demo [--windows | --windows64] [--tls]): a payment, query, refund, void and
# settlement through mis-host against gateway-sim on a free loopback port, then the files the
# library wrote. --windows runs the 32-bit DLL and mis-host.exe, --windows64 the 64-bit ones. With --tls the gateway speaks TLS with a certificate of a test CA made for the run.
# Sourced by run, which defines ROOT, log and the Wine helpers (scripts/wine.sh).

DEMO_DIR="$ROOT/build/demo"
SIM_PID=""
DEMO_CODE=281234567890123456
DEMO_PKI=""

# A test CA and a certificate for gateway.test (and 127.0.0.1) signed by it, in a temporary
# folder (DEMO_PKI). The extensions are all named here, so the system's openssl.cnf adds none.
make_demo_pki() {
  DEMO_PKI=$(mktemp -d "${TMPDIR:-/tmp}/tavin-demo-pki.XXXXXX")
  cat >"$DEMO_PKI/pki.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:gateway.test,IP:127.0.0.1
authorityKeyIdentifier = keyid
CNF
  (
    cd "$DEMO_PKI" &&
      openssl req -x509 -config pki.cnf -extensions ca_ext -newkey rsa:2048 -nodes -days 30 \
        -subj "/CN=Tavin Demo CA" -keyout ca.key -out ca.pem &&
      openssl req -new -config pki.cnf -newkey rsa:2048 -nodes -subj "/CN=gateway.test" \
        -keyout server.key -out server.csr &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
        -sha256 -extfile pki.cnf -extensions server_ext -out server.pem
  ) >"$DEMO_PKI/openssl.out" 2>&1 || {
    echo "openssl could not make the demo's certificates:" >&2
    cat "$DEMO_PKI/openssl.out" >&2
    return 1
  }
}

remove_demo_pki() {
  [ -n "$DEMO_PKI" ] && rm -rf "$DEMO_PKI"
  DEMO_PKI=""
}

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
  local tls_options=()
  [ -n "$DEMO_PKI" ] && tls_options=(--tls "$DEMO_PKI/server.pem" "$DEMO_PKI/server.key")
  build/linux/tools/gateway_sim/gateway-sim --port 0 --mode 0 "${tls_options[@]}" </dev/null >"$out" 2>&1 &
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
    (cd "$DEMO_DIR" && "$WINE" "$ROOT/build/win$WINE_BITS/tools/mis_host/mis-host.exe" \
      --lib tavininterfaceqr.dll "$@")
  else
    (cd "$DEMO_DIR" && "$ROOT/build/linux/tools/mis_host/mis-host" --lib ./libtavininterfaceqr.so "$@")
  fi
}

# The reference field (field 5) of the response that mis-host printed.
reference_of() { sed -n 's/^response: //p' | head -n 1 | cut -d'|' -f5; }

step() { printf '\n\033[1m--- %s\033[0m\n' "$*"; }

# The log's last lines and what the gateway saw: the end of the demo, and what tells why a
# step failed.
show_demo_outcome() {
  step "last lines of the log"
  iconv -f GBK -t UTF-8 "$DEMO_DIR"/log/TavinInterfaceLog.*.txt | tr -d '\r' | tail -n 25
  step "what the gateway saw"
  cat "$DEMO_DIR/gateway-sim.out"
}

# A payment of the demo; when it fails, the demo ends with what tells why.
demo_payment() {
  local out status=0
  out=$(demo_host "$@") || status=$?
  printf '%s\n' "$out" >&2
  if [ "$status" != 0 ]; then
    show_demo_outcome >&2
    echo "the payment failed: the demo stops here" >&2
    return 1
  fi
  printf '%s\n' "$out" | reference_of
}

# The transactions, in build/demo, with what run built into dist/ and build/.
demo_transactions() {
  DEMO_WINDOWS=0
  local tls=0 arg
  for arg in "$@"; do
    case "$arg" in
      --windows) DEMO_WINDOWS=1 WINE_BITS=32 ;;
      --windows64) DEMO_WINDOWS=1 WINE_BITS=64 ;;
      --tls) tls=1 ;;
    esac
  done
  rm -rf "$DEMO_DIR"
  mkdir -p "$DEMO_DIR"
  if [ "$DEMO_WINDOWS" = 1 ]; then
    cp "dist/win$WINE_BITS/tavininterfaceqr.dll" "$DEMO_DIR/"
    start_wine
  else
    cp dist/linux/libtavininterfaceqr.so "$DEMO_DIR/"
  fi
  trap 'stop_simulator; remove_demo_pki; [ "$DEMO_WINDOWS" = 1 ] && stop_wine' EXIT
  local tls_keys=""
  if [ "$tls" = 1 ]; then
    make_demo_pki
    local ca="$DEMO_PKI/ca.pem"
    # The DLL sees the Linux file system through Wine's drive Z:.
    [ "$DEMO_WINDOWS" = 1 ] && ca="Z:${ca//\//\\}"
    printf -v tls_keys 'TLS=1\nTLS_CA_FILE=%s\nTLS_SERVER_NAME=gateway.test\n' "$ca"
    log "over TLS: test CA and gateway.test certificate in $DEMO_PKI"
  fi
  start_simulator
  log "gateway-sim listens on 127.0.0.1:$SIM_PORT; library and settings in $DEMO_DIR"
  cat >"$DEMO_DIR/mis.ini" <<INI
[MISINFO]
MIS_SERVER_IP=127.0.0.1
TIME_OUT=5
SILENCERUN=1
${tls_keys}[WAINFO]
MISMODE=0
QRSERVERPORT=$SIM_PORT
[PRINTINFO]
PRINT_EN=1
INI
  local ref ref2
  step "payment of 12.50 on channel 1"
  ref=$(demo_payment "1|1250|OP01||ORDER0001|C01|SHOP01|$DEMO_CODE|1|")
  step "its receipt, in the print file Print.txt (PRINTFLAG=0: the file only)"
  iconv -f GBK -t UTF-8 "$DEMO_DIR/Print.txt" | tr -d '\r'
  step "query of that payment by its reference $ref"
  demo_host "9|0|OP01||$ref|C01||||"
  step "partial refund of 3.00"
  demo_host "5|300|OP01||$ref|C01||||"
  step "another payment of 8.00 on channel 2, then its void"
  ref2=$(demo_payment "1|800|OP01||ORDER0002|C01|SHOP01|$DEMO_CODE|2|")
  demo_host "V|800|OP01||$ref2|C01||||"
  step "settlement"
  demo_host "S|0|OP01|||C01||||"
  step "the settlement summary, in Settle.txt"
  iconv -f GBK -t UTF-8 "$DEMO_DIR/Settle.txt" | tr -d '\r'
  step "history file"
  iconv -f GBK -t UTF-8 "$DEMO_DIR"/log/QmxTransHistory.* | tr -d '\r'
  show_demo_outcome
  stop_simulator
  remove_demo_pki
}
