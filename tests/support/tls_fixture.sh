#!/usr/bin/env bash
# TLS servers for the tests: a test PKI made with the openssl command in a temporary folder,
# one server per case, and the test program run against them with the ports and files in its
# environment.
#   tls_fixture.sh echo [EMULATOR...] TEST_PROGRAM [ARGS...]
#     openssl s_server echo servers (each line comes back reversed)
#   tls_fixture.sh gateway [EMULATOR...] TEST_PROGRAM [ARGS...]
#     TLS fronts (socat) that hand every connection to 127.0.0.1:$TAVIN_TLS_BACKEND_PORT,
#     where the test's own gateway simulator listens in plain TCP
# Exits 77 (skipped) when the openssl command (or, for gateway, socat) is missing. A server
# whose program is missing here (gnutls-serv, a native gateway-sim) leaves its variables
# unset: the tests that need it skip.
#
# The environment (files named with Z: in front when the program is a Windows one):
#   TAVIN_TLS_BACKEND_PORT        gateway mode: where the fronts hand their connections
#   TAVIN_TLS_CA_FILE             the test CA (PEM); TAVIN_TLS_CA_DER_FILE the same in DER
#   TAVIN_TLS_OTHER_CA_FILE       a CA that issued none of the servers' certificates
#   Servers (each certificate names gateway.test and 127.0.0.1; no client certificate asked
#   for unless said):
#   TAVIN_TLS_PORT                the good server, TLS 1.2 or 1.3
#   TAVIN_TLS_EXPIRED_PORT        its certificate expired in 2020
#   TAVIN_TLS_MTLS_PORT           demands a client certificate of the test CA, TLS 1.3
#   TAVIN_TLS_MTLS12_PORT         the same, TLS 1.2 at most
#   TAVIN_TLS_CLIENT_AUTH_ONLY_PORT  its certificate is for clientAuth only (no serverAuth)
#   TAVIN_TLS_NOT_CA_ISSUER_PORT  its certificate's issuer (sent with it) is no CA
#                                 (basicConstraints CA:FALSE), under the test CA
#   TAVIN_TLS_INSECURE_RENEG_PORT TLS 1.2 without secure renegotiation (no
#                                 renegotiation_info; gnutls-serv echo, in both modes)
#   TAVIN_TLS_RENEGOTIATE_PORT_0, TAVIN_TLS_RENEGOTIATE_PORT_1
#                                 a native gateway-sim of its own (bank answers, --mode 0
#                                 or 1) over TLS 1.2, asking for a new handshake (secure
#                                 renegotiation) after each request and answering after it;
#                                 in both modes. TAVIN_TLS_RENEGOTIATE_LOG_0/_1: its
#                                 exchange lines. Set only where a native gateway-sim is found:
#                                 $TAVIN_NATIVE_GATEWAY_SIM, else one in the native build the
#                                 program belongs to, else build/linux-asan of this tree.
#   Fingerprints (hex): TAVIN_TLS_SHA256, TAVIN_TLS_EXPIRED_SHA256 (SHA-256 of the servers'
#   certificates, lowercase)
#   The till's certificates (RSA; "till" is CN=till-0001,O=Tavin Test Shop by the test CA,
#   extendedKeyUsage clientAuth):
#   TAVIN_TLS_CLIENT_PEM          its certificate and key, mode 0600
#   TAVIN_TLS_CLIENT_P12          the same as PKCS#12 (3DES, SHA-1 MAC), password in
#                                 TAVIN_TLS_CLIENT_P12_PASSWORD
#   TAVIN_TLS_CLIENT_SHA1         its SHA-1 thumbprint, 40 uppercase hex digits
#   TAVIN_TLS_CLIENT_SUBJECT      its subject as gateway-sim's exchange line names it
#   TAVIN_TLS_OPEN_CLIENT_PEM     the same certificate and key, mode 0644
#   TAVIN_TLS_MISMATCHED_PEM      its certificate with the key of another (mode 0600)
#   TAVIN_TLS_OTHER_CLIENT_PEM    certificate and key by the other CA (mode 0600);
#                                 TAVIN_TLS_OTHER_CLIENT_P12 (same password),
#                                 TAVIN_TLS_OTHER_CLIENT_SHA1
#   TAVIN_TLS_KEYLESS_CERT_PEM, TAVIN_TLS_KEYLESS_CERT_DER
#                                 a till certificate by the test CA whose key is nowhere
#                                 (CN=till-keyless); TAVIN_TLS_KEYLESS_SHA1
set -u
mode=$1
shift
command -v openssl >/dev/null || { echo "SKIPPED: no openssl command here"; exit 77; }
if [ "$mode" = gateway ]; then
    command -v socat >/dev/null || { echo "SKIPPED: no socat command here"; exit 77; }
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# Every RSA key at once, side by side: their making is most of the fixture's time. RSA
# throughout, as the store of the Windows tests keeps RSA keys only.
key_pids=()
for name in ca other-ca server not-ca till other-till; do
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$dir/$name.key" \
        >>"$dir/openssl-$name.log" 2>&1 &
    key_pids+=($!)
done
for pid in "${key_pids[@]}"; do wait "$pid" || fail "openssl genpkey"; done
# The keyless certificate's key is thrown away: any key will do.
ssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$dir/keyless.key"

make_ca() {
    ssl req -x509 -key "$dir/$1.key" -sha256 -days 30 -subj "/CN=$2" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -out "$dir/$1.pem"
}

# sign NAME CSR ISSUER EXTENSIONS: NAME.pem, issued by ISSUER (.pem and .key) for a week.
sign() {
    printf '%b\n' "$4" >"$dir/$1.ext"
    ssl x509 -req -sha256 -days 7 -in "$2" -CA "$dir/$3.pem" -CAkey "$dir/$3.key" \
        -CAcreateserial -extfile "$dir/$1.ext" -out "$dir/$1.pem"
}

server_ext='basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:gateway.test, IP:127.0.0.1'
printf '%s\n' "$server_ext" >"$dir/server.ext"

make_ca ca "Tavin Test CA"
make_ca other-ca "Unrelated Test CA"
ssl req -new -key "$dir/server.key" -subj "/CN=gateway.test" -out "$dir/server.csr"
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

# The wording cases, on the server's own key: a certificate for clients only, and one whose
# issuer is sent along but may issue nothing.
sign client-auth-only "$dir/server.csr" ca "${server_ext/serverAuth/clientAuth}"
ssl req -new -key "$dir/not-ca.key" -subj "/CN=Tavin Test Sub (no CA)" -out "$dir/not-ca.csr"
sign not-ca "$dir/not-ca.csr" ca \
    'basicConstraints = critical, CA:FALSE\nkeyUsage = critical, keyCertSign, digitalSignature'
sign not-ca-leaf "$dir/server.csr" not-ca "$server_ext"
cat "$dir/not-ca-leaf.pem" "$dir/not-ca.pem" >"$dir/not-ca-chain.pem"

# The till's certificates.
client_ext='basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth'
p12_password=tavin-test
client() {  # NAME SUBJECT ISSUER
    ssl req -new -key "$dir/$1.key" -subj "$2" -out "$dir/$1.csr"
    sign "$1" "$dir/$1.csr" "$3" "$client_ext"
    (umask 077 && cat "$dir/$1.pem" "$dir/$1.key" >"$dir/$1-and-key.pem")
    # 3DES and a SHA-1 MAC: what every Windows version imports.
    ssl pkcs12 -export -in "$dir/$1.pem" -inkey "$dir/$1.key" -name "$1" \
        -passout "pass:$p12_password" -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES \
        -macalg sha1 -out "$dir/$1.p12"
}
client till "/O=Tavin Test Shop/CN=till-0001" ca
client other-till "/O=Tavin Test Shop/CN=till-other" other-ca
client keyless "/O=Tavin Test Shop/CN=till-keyless" ca
rm -f "$dir/keyless.key" "$dir/keyless-and-key.pem" "$dir/keyless.p12"
ssl x509 -in "$dir/keyless.pem" -outform DER -out "$dir/keyless.der"
(umask 077 && cat "$dir/till.pem" "$dir/other-till.key" >"$dir/mismatched.pem")
cp "$dir/till-and-key.pem" "$dir/open-till.pem"
chmod 0644 "$dir/open-till.pem"

sha256_of() {
    openssl x509 -in "$1" -outform DER | sha256sum | cut -d' ' -f1
}
sha1_of() {
    openssl x509 -in "$1" -outform DER | sha1sum | cut -d' ' -f1 | tr a-f A-F
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$dir/s_server.log"
    fail "the server on port $1 did not start"
}

backend_port=$(free_port)
ports=()  # of the servers started, each waited for before the tests begin

# serve PORT CERT KEY [CLIENT_CA [MAX_VERSION]]: an echo server (each line comes back
# reversed; "CLOSE" ends the connection with a close_notify), or a TLS front of the backend
# port. With CLIENT_CA it demands a client certificate that CA issued; MAX_VERSION 1.2
# keeps it to TLS 1.2.
serve() {
    local port=$1 cert=$2 key=$3 client_ca=${4:-} max=${5:-}
    if [ "$mode" = gateway ]; then
        local options="bind=127.0.0.1,reuseaddr,fork,cert=$cert,key=$key"
        if [ -n "$client_ca" ]; then
            options+=",verify=1,cafile=$client_ca"
        else
            options+=",verify=0"
        fi
        [ "$max" = 1.2 ] && options+=",openssl-max-proto-version=TLS1.2"
        socat "OPENSSL-LISTEN:$port,$options" "TCP:127.0.0.1:$backend_port" \
            </dev/null >>"$dir/s_server.log" 2>&1 &
    else
        local options=()
        [ -n "$client_ca" ] && options+=(-Verify 1 -verify_return_error -CAfile "$client_ca")
        [ "$max" = 1.2 ] && options+=(-no_tls1_3)
        openssl s_server -quiet -rev -accept "127.0.0.1:$port" -cert "$cert" -key "$key" \
            "${options[@]}" </dev/null >>"$dir/s_server.log" 2>&1 &
    fi
    pids+=($!)
    ports+=("$port")
}

good_port=$(free_port)
serve "$good_port" "$dir/server.pem" "$dir/server.key"
expired_port=$(free_port)
serve "$expired_port" "$dir/expired.pem" "$dir/server.key"
mtls_port=$(free_port)
serve "$mtls_port" "$dir/server.pem" "$dir/server.key" "$dir/ca.pem"
mtls12_port=$(free_port)
serve "$mtls12_port" "$dir/server.pem" "$dir/server.key" "$dir/ca.pem" 1.2
client_auth_only_port=$(free_port)
serve "$client_auth_only_port" "$dir/client-auth-only.pem" "$dir/server.key"
not_ca_issuer_port=$(free_port)
serve "$not_ca_issuer_port" "$dir/not-ca-chain.pem" "$dir/server.key"

# A TLS 1.2 server that knows nothing of secure renegotiation: its hello carries no
# renegotiation_info, which OpenSSL 3 refuses to connect to by default.
insecure_port=""
if command -v gnutls-serv >/dev/null; then
    insecure_port=$(free_port)
    gnutls-serv --echo --port "$insecure_port" --x509certfile "$dir/server.pem" \
        --x509keyfile "$dir/server.key" --priority "NORMAL:-VERS-TLS1.3:%DISABLE_SAFE_RENEGOTIATION" \
        </dev/null >>"$dir/gnutls-serv.log" 2>&1 &
    pids+=($!)
    ports+=("$insecure_port")
fi

# The renegotiating server needs the simulator's own TLS, which only a native build has: the
# Windows build's tests run the native program beside them.
is_native_program() {
    [ -f "$1" ] && [ -x "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]
}
find_native_gateway_sim() {
    local candidate=${TAVIN_NATIVE_GATEWAY_SIM:-} arg up
    if [ -n "$candidate" ]; then
        is_native_program "$candidate" && echo "$candidate"
        return
    fi
    for arg in "$@"; do
        [ -f "$arg" ] || continue
        up=$(cd "$(dirname "$arg")" && pwd)
        while [ "$up" != / ]; do
            if is_native_program "$up/tools/gateway_sim/gateway-sim"; then
                echo "$up/tools/gateway_sim/gateway-sim"
                return
            fi
            up=$(dirname "$up")
        done
    done
    candidate="$here/../../build/linux-asan/tools/gateway_sim/gateway-sim"
    is_native_program "$candidate" && echo "$candidate"
}
gateway_sim=$(find_native_gateway_sim "$@")
renegotiate_ports=()
if [ -n "$gateway_sim" ]; then
    for framing in 0 1; do
        log="$dir/renegotiate-$framing.log"
        "$gateway_sim" --port 0 --mode "$framing" --tls "$dir/server.pem" "$dir/server.key" \
            --tls-renegotiate </dev/null >"$log" 2>&1 &
        pids+=($!)
        port=""
        for _ in $(seq 50); do
            port=$(sed -n 's/^gateway-sim listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$log")
            [ -n "$port" ] && break
            sleep 0.1
        done
        [ -n "$port" ] || { cat "$log"; fail "$gateway_sim did not start"; }
        renegotiate_ports+=("$port")
    done
fi

for port in "${ports[@]}"; do wait_for_port "$port"; done
ssl x509 -in "$dir/ca.pem" -outform DER -out "$dir/ca.der"

# Windows programs (under the emulator) see this machine's folders through drive Z:.
prefix=""
case "$*" in *.exe*) prefix="Z:" ;; esac
export TAVIN_TLS_PORT=$good_port
export TAVIN_TLS_BACKEND_PORT=$backend_port
export TAVIN_TLS_EXPIRED_PORT=$expired_port
export TAVIN_TLS_MTLS_PORT=$mtls_port
export TAVIN_TLS_MTLS12_PORT=$mtls12_port
export TAVIN_TLS_CLIENT_AUTH_ONLY_PORT=$client_auth_only_port
export TAVIN_TLS_NOT_CA_ISSUER_PORT=$not_ca_issuer_port
unset TAVIN_TLS_INSECURE_RENEG_PORT TAVIN_TLS_RENEGOTIATE_PORT_0 TAVIN_TLS_RENEGOTIATE_PORT_1 \
    TAVIN_TLS_RENEGOTIATE_LOG_0 TAVIN_TLS_RENEGOTIATE_LOG_1
[ -n "$insecure_port" ] && export TAVIN_TLS_INSECURE_RENEG_PORT=$insecure_port
if [ ${#renegotiate_ports[@]} = 2 ]; then
    export TAVIN_TLS_RENEGOTIATE_PORT_0=${renegotiate_ports[0]}
    export TAVIN_TLS_RENEGOTIATE_PORT_1=${renegotiate_ports[1]}
    export TAVIN_TLS_RENEGOTIATE_LOG_0="$prefix$dir/renegotiate-0.log"
    export TAVIN_TLS_RENEGOTIATE_LOG_1="$prefix$dir/renegotiate-1.log"
fi
export TAVIN_TLS_CA_FILE="$prefix$dir/ca.pem"
export TAVIN_TLS_CA_DER_FILE="$prefix$dir/ca.der"
export TAVIN_TLS_OTHER_CA_FILE="$prefix$dir/other-ca.pem"
export TAVIN_TLS_SHA256=$(sha256_of "$dir/server.pem")
export TAVIN_TLS_EXPIRED_SHA256=$(sha256_of "$dir/expired.pem")
export TAVIN_TLS_CLIENT_PEM="$prefix$dir/till-and-key.pem"
export TAVIN_TLS_CLIENT_P12="$prefix$dir/till.p12"
export TAVIN_TLS_CLIENT_P12_PASSWORD=$p12_password
export TAVIN_TLS_CLIENT_SHA1=$(sha1_of "$dir/till.pem")
export TAVIN_TLS_CLIENT_SUBJECT="CN=till-0001,O=Tavin Test Shop"
export TAVIN_TLS_OPEN_CLIENT_PEM="$prefix$dir/open-till.pem"
export TAVIN_TLS_MISMATCHED_PEM="$prefix$dir/mismatched.pem"
export TAVIN_TLS_OTHER_CLIENT_PEM="$prefix$dir/other-till-and-key.pem"
export TAVIN_TLS_OTHER_CLIENT_P12="$prefix$dir/other-till.p12"
export TAVIN_TLS_OTHER_CLIENT_SHA1=$(sha1_of "$dir/other-till.pem")
export TAVIN_TLS_KEYLESS_CERT_PEM="$prefix$dir/keyless.pem"
export TAVIN_TLS_KEYLESS_CERT_DER="$prefix$dir/keyless.der"
export TAVIN_TLS_KEYLESS_SHA1=$(sha1_of "$dir/keyless.pem")
"$@"
