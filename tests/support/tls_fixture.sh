#!/usr/bin/env bash
# TLS servers for the tests: a test PKI made with the openssl command in a temporary folder,
# one server per certificate (the good one, the expired one), and the test program run
# against them with the ports and files in its environment.
#   tls_fixture.sh echo [EMULATOR...] TEST_PROGRAM [ARGS...]
#     openssl s_server echo servers (each line comes back reversed)
#   tls_fixture.sh gateway [EMULATOR...] TEST_PROGRAM [ARGS...]
#     TLS fronts (socat) that hand every connection to 127.0.0.1:$TAVIN_TLS_BACKEND_PORT,
#     where the test's own gateway simulator listens in plain TCP
# Exits 77 (skipped) when the openssl command (or, for gateway, socat) is missing.
set -u
mode=$1
shift
command -v openssl >/dev/null || { echo "SKIPPED: no openssl command here"; exit 77; }
if [ "$mode" = gateway ]; then
    command -v socat >/dev/null || { echo "SKIPPED: no socat command here"; exit 77; }
fi
dir=$(mktemp -d /tmp/tavin-tls.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    [ -f "$dir/openssl.log" ] && cat "$dir/openssl.log"
    exit 1
}

ssl() { openssl "$@" >>"$dir/openssl.log" 2>&1 || fail "openssl $1"; }

make_ca() {
    ssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=$2" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$dir/$1.key" -out "$dir/$1.pem"
}

cat >"$dir/server.ext" <<'EXT'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:gateway.test, IP:127.0.0.1
EXT

make_ca ca "Tavin Test CA"
make_ca other-ca "Unrelated Test CA"
ssl req -new -newkey rsa:2048 -nodes -subj "/CN=gateway.test" -keyout "$dir/server.key" \
    -out "$dir/server.csr"
ssl x509 -req -sha256 -days 7 -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -extfile "$dir/server.ext" -out "$dir/server.pem"

# A certificate whose dates lie in the past: only `openssl ca` sets them freely.
mkdir -p "$dir/ca-db"
: >"$dir/ca-db/index.txt"
echo 1000 >"$dir/ca-db/serial"
cat >"$dir/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $dir/ca-db/index.txt
serial = $dir/ca-db/serial
new_certs_dir = $dir/ca-db
default_md = sha256
policy = anything
copy_extensions = none
[anything]
commonName = supplied
CNF
ssl ca -batch -config "$dir/ca.cnf" -cert "$dir/ca.pem" -keyfile "$dir/ca.key" \
    -startdate 20200101000000Z -enddate 20200201000000Z -extfile "$dir/server.ext" \
    -in "$dir/server.csr" -out "$dir/expired.pem"

sha256_of() {
    openssl x509 -in "$1" -outform DER | sha256sum | cut -d' ' -f1
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

backend_port=$(free_port)

# For the certificate given: an echo server (each line comes back reversed; "CLOSE" ends the
# connection with a close_notify), or a TLS front of the backend port.
serve() {
    local port=$1 cert=$2 i
    if [ "$mode" = gateway ]; then
        socat "OPENSSL-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,cert=$cert,key=$dir/server.key,verify=0" \
            "TCP:127.0.0.1:$backend_port" </dev/null >>"$dir/s_server.log" 2>&1 &
    else
        openssl s_server -quiet -rev -accept "127.0.0.1:$port" -cert "$cert" \
            -key "$dir/server.key" </dev/null >>"$dir/s_server.log" 2>&1 &
    fi
    pids+=($!)
    for i in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$dir/s_server.log"
    fail "s_server on port $port did not start"
}

good_port=$(free_port)
serve "$good_port" "$dir/server.pem"
expired_port=$(free_port)
serve "$expired_port" "$dir/expired.pem"

ssl x509 -in "$dir/ca.pem" -outform DER -out "$dir/ca.der"

# Windows programs (under the emulator) see this machine's folders through drive Z:.
prefix=""
case "$*" in *.exe*) prefix="Z:" ;; esac
export TAVIN_TLS_PORT=$good_port
export TAVIN_TLS_BACKEND_PORT=$backend_port
export TAVIN_TLS_EXPIRED_PORT=$expired_port
export TAVIN_TLS_CA_FILE="$prefix$dir/ca.pem"
export TAVIN_TLS_CA_DER_FILE="$prefix$dir/ca.der"
export TAVIN_TLS_OTHER_CA_FILE="$prefix$dir/other-ca.pem"
export TAVIN_TLS_SHA256=$(sha256_of "$dir/server.pem")
export TAVIN_TLS_EXPIRED_SHA256=$(sha256_of "$dir/expired.pem")
"$@"
