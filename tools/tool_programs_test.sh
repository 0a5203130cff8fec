#!/usr/bin/env bash
# The two programs as an integrator meets them: their exit status and what they say, for
# wrong command lines, unloadable libraries, bad scripts and texts in UTF-8 and GBK.
#   tool_programs_test.sh MIS_HOST GATEWAY_SIM LIBRARY [EMULATOR]
# With an emulator (wine) the Windows programs run under it.
set -u
MIS_HOST=$(realpath "$1")
GATEWAY_SIM=$(realpath "$2")
LIBRARY=$(realpath "$3")
EMULATOR=${4:-}

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then
    exec 3>&-
    wait "$SIM_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
cases=0

run_program() {
  if [ -n "$EMULATOR" ]; then "$EMULATOR" "$@"; else "$@"; fi
}

# The program's output, both streams, through a file: under Wine a pipe for its output can
# stay open after the program has ended.
# Every case prints something or fails; under a busy Wine a program now and then never
# starts and "ends" with 0 and no output: that start is tried once more.
output_of() {
  local attempt status
  for attempt in 1 2; do
    (cd "$WORK/lib" && printf '%s' "$INPUT" | run_program "$@" >"$WORK/out" 2>&1)
    status=$?
    if [ -z "$EMULATOR" ] || [ "$status" != 0 ] || [ -s "$WORK/out" ]; then break; fi
    echo "note: no output and status 0 from attempt $attempt under $EMULATOR: $*" >&2
  done
  cat "$WORK/out"
  return "$status"
}

# check NAME STATUS TEXT PROGRAM ARGS...: the program, run in $WORK/lib with $INPUT on its
# standard input, ends with STATUS and prints TEXT (fixed text, on either output).
INPUT=""
check() {
  local name=$1 status=$2 text=$3
  shift 3
  cases=$((cases + 1))
  local out got
  out=$(output_of "$@")
  got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $got (want $status), want the text: $text"
    sed 's/^/    | /' <<<"$out"
    failures=$((failures + 1))
  fi
}

# check_not NAME TEXT PROGRAM ARGS...: the program's output lacks TEXT.
check_not() {
  local name=$1 text=$2
  shift 2
  cases=$((cases + 1))
  local out
  out=$(output_of "$@")
  if grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: printed $text"
    sed 's/^/    | /' <<<"$out"
    failures=$((failures + 1))
  fi
}

# The library and its settings in a folder of their own, the folder the programs run in.
mkdir -p "$WORK/lib" "$WORK/elsewhere"
cp "$LIBRARY" "$WORK/lib/"
LIBNAME=$(basename "$LIBRARY")
# Longer than any header of a library, so that it is refused for what it holds.
printf 'not a library, only a few notes for the cashier at the start of the day\n%.0s' 1 2 3 \
  >"$WORK/lib/notes.txt"
if [ -n "$EMULATOR" ]; then
  NOT_FOUND="error 126"
  NOT_A_LIBRARY="error 193"
  HERE="Z:$(sed 's|/|\\|g' <<<"$WORK/lib")"
else
  NOT_FOUND="cannot open shared object file"
  NOT_A_LIBRARY="invalid ELF header"
  HERE="."
  # The terminal of the native cases speaks UTF-8 unless a case says otherwise.
  export LC_ALL=C.UTF-8
fi

# A local acknowledgement is answered "00" without a gateway; the unknown type X is "FN".
ACK='L|1|OP01|||||PAYCODE|1|'
REFUSED='X|1|OP01|||||||'
# The payment code goes to the response unchanged: it shows how the library read the text.
ACK_UTF8='L|1|OP01|||||付款码|1|'
ACK_GBK=$(printf 'L|1|OP01|||||\xb8\xb6\xbf\xee|1|')  # 付款 in GBK
ACK_EMOJI='L|1|OP01|||||😀|1|'                          # no GBK code for it

# ---- mis-host: the command line ------------------------------------------------------------
check "unknown option" 2 "mis-host: unknown option --foo" "$MIS_HOST" --foo "$ACK"
check "--lib without a path" 2 "mis-host: --lib needs a value" "$MIS_HOST" --lib
check "--lib before an option" 2 "mis-host: --lib needs a value" "$MIS_HOST" --lib --version
check "version" 0 "mis-host 1.0.4.1" "$MIS_HOST" --version
check "help states the exit status" 0 "0 when the last transaction was answered 00" \
  "$MIS_HOST" --help
check "a single dash is a request" 1 "request : -x" "$MIS_HOST" -x
check "after -- an option is a request" 1 "request : --version" "$MIS_HOST" -- --version
# Options come first: one behind a request is refused before anything is sent.
check "an option after a request" 2 "mis-host: option --version after a request" \
  "$MIS_HOST" "$ACK" --version
check_not "an option after a request sends nothing" "request :" "$MIS_HOST" "$ACK" --lib x
check "-- after a request" 0 "response: 00|" "$MIS_HOST" "$REFUSED" -- "$ACK"

# ---- mis-host: loading the library ----------------------------------------------------------
check "no such library" 2 "mis-host: cannot load $HERE" "$MIS_HOST" --lib nope "$ACK"
check "no such library, the system's reason" 2 "$NOT_FOUND" "$MIS_HOST" --lib nope "$ACK"
check "not a library" 2 "$NOT_A_LIBRARY" "$MIS_HOST" --lib notes.txt "$ACK"
# The system's text names the file; a text with a place for it ("%1") has it filled in.
check "not a library, named" 2 "notes.txt" "$MIS_HOST" --lib notes.txt "$ACK"
check_not "not a library, no bare place holder" "%1" "$MIS_HOST" --lib notes.txt "$ACK"
check "the default name in the current folder" 0 "response: 00|" "$MIS_HOST" "$ACK"
check "a bare name in the current folder" 0 "response: 00|" "$MIS_HOST" --lib "$LIBNAME" "$ACK"
# The library on the system's search path (beside the program for Windows) must not be
# taken for a bare name that the current folder lacks.
mkdir -p "$WORK/bin"
cp "$MIS_HOST" "$WORK/bin/"
cp "$LIBRARY" "$WORK/bin/"
cases=$((cases + 1))
(cd "$WORK/elsewhere" &&
  LD_LIBRARY_PATH="$WORK/bin" run_program "$WORK/bin/$(basename "$MIS_HOST")" "$ACK" \
    >"$WORK/out" 2>&1 </dev/null)
status=$?
out=$(cat "$WORK/out")
if [ "$status" != 2 ] || ! grep -qF "$NOT_FOUND" <<<"$out"; then
  echo "FAIL a bare name is not searched for: status $status"
  sed 's/^/    | /' <<<"$out"
  failures=$((failures + 1))
fi

# ---- mis-host: the exit status is the last answer's -----------------------------------------
check "answered 00" 0 "response: 00|" "$MIS_HOST" "$ACK"
check "answered FN" 1 "response: FN|" "$MIS_HOST" "$REFUSED"
check "00 then FN" 1 "response: FN|" "$MIS_HOST" "$ACK" "$REFUSED"
check "FN then 00" 0 "response: FN|" "$MIS_HOST" "$REFUSED" "$ACK"
INPUT=$(printf '\n   \n\r\n%s\n\n' "$ACK")
check "blank lines are skipped" 0 "response: 00|" "$MIS_HOST"
cases=$((cases + 1))
sent=$(output_of "$MIS_HOST" | grep -c '^request :')
if [ "$sent" != 1 ]; then
  echo "FAIL blank lines were sent: $sent requests for one"
  failures=$((failures + 1))
fi
INPUT=""
check "nothing to send" 1 "" "$MIS_HOST"

# ---- mis-host: text typed in UTF-8 reaches the library as GBK ------------------------------
check "UTF-8 words" 0 "payment code         付款码" "$MIS_HOST" "$ACK_UTF8"
INPUT="$ACK_UTF8"
check "UTF-8 lines" 0 "payment code         付款码" "$MIS_HOST"
INPUT="$ACK_GBK"
check "GBK lines stay GBK" 0 "payment code         付款" "$MIS_HOST"
INPUT="$ACK_EMOJI"
check "a character without GBK" 1 "mis-host: not sent, GBK cannot write" "$MIS_HOST"
INPUT=""
if [ -z "$EMULATOR" ]; then
  # A terminal that is not UTF-8: the bytes go as they are typed.
  LC_ALL=C check_not "no UTF-8 terminal, no conversion" "付款码" "$MIS_HOST" "$ACK_UTF8"
else
  # In a locale of another language Wine's ANSI code page is 1252: the words reach main with
  # '?' for every Chinese character, and such a request is not sent.
  LC_ALL=C.UTF-8 LANG=C.UTF-8 check "Chinese words without code page 936" 1 \
    "mis-host: not sent, the ANSI code page 1252 cannot write a character of it" \
    "$MIS_HOST" "$ACK_UTF8"
  LC_ALL=C.UTF-8 LANG=C.UTF-8 check_not "nothing sent without code page 936" \
    "request :" "$MIS_HOST" "$ACK_UTF8"
fi

# ---- gateway-sim: the command line ------------------------------------------------------------
check "sim: unknown option" 2 "gateway-sim: unknown option --prot" \
  "$GATEWAY_SIM" --prot 1 --mode 0
check "sim: stray word" 2 "gateway-sim: unexpected argument 'fast'" \
  "$GATEWAY_SIM" --port 0 --mode 0 fast
check "sim: missing value" 2 "gateway-sim: --mode needs a value" "$GATEWAY_SIM" --port 0 --mode
check "sim: option for a value" 2 "gateway-sim: --port needs a value" \
  "$GATEWAY_SIM" --port --mode 0
check "sim: port is a number" 2 "--port needs a number from 0 to 65535, not 'x'" \
  "$GATEWAY_SIM" --port x --mode 0
check "sim: port too big" 2 "not '65536'" "$GATEWAY_SIM" --port 65536 --mode 0
check "sim: no port" 2 "gateway-sim: --port is missing" "$GATEWAY_SIM" --mode 0
check "sim: mode 0 or 1" 2 "--mode needs 0 (six digits of length) or 1 (two bytes), not '2'" \
  "$GATEWAY_SIM" --port 0 --mode 2
check "sim: no mode" 2 "gateway-sim: --mode is missing" "$GATEWAY_SIM" --port 0
for address in localhost 1.2.3 1.2.3.4.5 256.0.0.1 010.0.0.1 1..2.3 " 1.2.3.4"; do
  check "sim: address '$address'" 2 "--address needs a dotted IPv4 address" \
    "$GATEWAY_SIM" --port 0 --mode 0 --address "$address"
done
check "sim: tls needs two files" 2 "--tls needs a certificate file and a key file" \
  "$GATEWAY_SIM" --port 0 --mode 0 --tls cert.pem
if [ -n "$EMULATOR" ]; then
  check "sim: no tls on windows" 2 "gateway-sim: TLS is not available on this system" \
    "$GATEWAY_SIM" --port 0 --mode 0 --tls cert.pem key.pem
else
  check "sim: tls files missing" 2 "gateway-sim: cannot use the certificate none.pem" \
    "$GATEWAY_SIM" --port 0 --mode 0 --tls none.pem none.key
fi
check "sim: help, framing 0" 0 "0: six ASCII digits of length" "$GATEWAY_SIM" --help
check "sim: help, framing 1" 0 "1: two bytes of length, big-endian" "$GATEWAY_SIM" --help
for word in bank delay never-answer close reset header-only short-body not-json oversized \
  reply raw drip segments close-after length-above length-below wrong-header two-frames; do
  check "sim: help names $word" 0 "  $word " "$GATEWAY_SIM" --help
done

# ---- gateway-sim: scripts ---------------------------------------------------------------------
printf 'bank\n# a comment\ndealy 500\n' >"$WORK/lib/typo.txt"
printf 'delay\n' >"$WORK/lib/no-time.txt"
printf 'bank\r\nlength-above 0\r\n' >"$WORK/lib/zero.txt"
printf 'reply 05 %s\n' '😀' >"$WORK/lib/emoji.txt"
mkdir -p "$WORK/lib/scripts"
check "sim: unknown fault" 2 "gateway-sim: typo.txt line 3: unknown fault 'dealy'" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script typo.txt
check "sim: the bad line shown" 2 "    dealy 500" "$GATEWAY_SIM" --port 0 --mode 0 --script typo.txt
check "sim: missing value" 2 "no-time.txt line 1: delay needs milliseconds" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script no-time.txt
check "sim: bad value" 2 \
  "zero.txt line 2: length-above needs a number of bytes from 1 to 999999, not '0'" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script zero.txt
check "sim: no GBK for it" 2 "emoji.txt line 1: a character that GBK cannot write" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script emoji.txt
check "sim: script is a folder" 2 "gateway-sim: scripts is a folder" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script scripts
check "sim: no script" 2 "gateway-sim: cannot read none.txt" \
  "$GATEWAY_SIM" --port 0 --mode 0 --script none.txt

# ---- both together: a running simulator --------------------------------------------------------
# One reply text written in UTF-8, one in GBK: the till must read both as 余额不足.
{
  printf 'reply 05 余额不足\n'
  printf 'reply 05 \xd3\xe0\xb6\xee\xb2\xbb\xd7\xe3\n'
} >"$WORK/lib/replies.txt"
mkfifo "$WORK/sim-input"
(cd "$WORK/lib" && run_program "$GATEWAY_SIM" --port 0 --mode 0 --script replies.txt \
  <"$WORK/sim-input" >"$WORK/sim.out" 2>&1) &
SIM_PID=$!
exec 3>"$WORK/sim-input"
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "FAIL the simulator did not start:"
  cat "$WORK/sim.out"
  exit 1
fi
check "sim: port in use" 1 "gateway-sim: port $port is in use" "$GATEWAY_SIM" --port "$port" --mode 0
printf '[MISINFO]\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=5\nSILENCERUN=1\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=%s\n' \
  "$port" >"$WORK/lib/mis.ini"
PAY='1|1250|OP01||ORDER0001|C01|SHOP01|281234567890123456|1|'
check "script text in UTF-8" 1 "message              余额不足" "$MIS_HOST" "$PAY"
check "script text in GBK" 1 "message              余额不足" "$MIS_HOST" "$PAY"
check "a query" 1 "response:" "$MIS_HOST" '9|0|OP01||ORDER0001|C01||||'
check "a reprint with nothing to reprint" 1 "response: 25|" "$MIS_HOST" '8|0|OP01|||C01||||'
check "a settlement" 0 "response: 00|" "$MIS_HOST" 'S|0|OP01|||C01||||'
echo quit >&3
exec 3>&-
wait "$SIM_PID"
SIM_PID=""
for line in "host 1 gateway 1 05" "host 9 gateway 8 25" "host 8 gateway 9 25" "host S gateway 12 00"; do
  cases=$((cases + 1))
  if ! grep -qF "$line" "$WORK/sim.out"; then
    echo "FAIL the exchange line $line:"
    sed 's/^/    | /' "$WORK/sim.out"
    failures=$((failures + 1))
  fi
done

echo "tool programs: $cases cases, $failures failed"
[ "$failures" -eq 0 ]
