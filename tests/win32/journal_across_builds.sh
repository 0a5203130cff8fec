#!/usr/bin/env bash
# A till that moves between the 32-bit and the 64-bit host keeps its open payment: the
# pending entry that one build's DLL leaves is settled by the other build's.
#   journal_across_builds.sh GATEWAY_SIM MIS_HOST32 DLL32 MIS_HOST64 DLL64 WINE64
# Both hosts run in the one 64-bit prefix of the run (WINEPREFIX), as on a 64-bit Windows
# the 32-bit and the 64-bit host of a till run under the same account, whose data
# protection seals the entry. An entry the other build cannot read (other bytes, another
# sealing) is taken for a damaged one and the payment refused. Wine's data protection does
# not tell one prefix from another, so this shows the entry's bytes and their sealing to be
# the same for both builds, not that the key is the account's. In each direction the first
# build's payment gets no answer and its reversals are refused, so its entry stays; the
# second build's next payment must reverse that payment first and then pay. Exits 77
# (skipped) when the 32-bit programs have not been built.
set -u

if [ "$#" -ne 6 ]; then
  echo "usage: journal_across_builds.sh GATEWAY_SIM MIS_HOST32 DLL32 MIS_HOST64 DLL64 WINE64" >&2
  exit 2
fi
for program in "$2" "$3"; do
  if [ ! -f "$program" ]; then
    echo "SKIP: the 32-bit build is not there ($program): ./run build makes it"
    exit 77
  fi
done
GATEWAY_SIM=$(realpath "$1")
declare -A MIS_HOST=([32]=$(realpath "$2") [64]=$(realpath "$4"))
declare -A DLL=([32]=$(realpath "$3") [64]=$(realpath "$5"))
WINE64=$6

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
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A payment through the host of that build, with that build's DLL in the till's folder;
# its output in $WORK/out. The 64-bit loader starts a 32-bit program in the 32-bit one.
pay() {
  local bits=$1
  cp "${DLL[$bits]}" "$WORK/till/tavininterfaceqr.dll"
  (cd "$WORK/till" && "$WINE64" "${MIS_HOST[$bits]}" "$PAY" >"$WORK/out" 2>&1 </dev/null)
}

# Two rounds: the entry is left by the 32-bit build, then by the 64-bit one.
{
  for _ in 1 2; do
    printf 'never-answer\nreply 96 系统故障\nreply 96 系统故障\nreply 96 系统故障\nbank\nbank\n'
  done
} >"$WORK/script.txt"
mkdir -p "$WORK/till"
mkfifo "$WORK/sim-input"
(cd "$WORK" && "$WINE64" "$GATEWAY_SIM" --port 0 --mode 0 --script script.txt \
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
printf '[MISINFO]\nPENDINGJOURNAL=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=1\nSILENCERUN=1\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=%s\n' \
  "$port" >"$WORK/till/mis.ini"
PAY='1|1250|OP01|||C01|SHOP01|281234567890123456|1|'

for move in "32 64" "64 32"; do
  read -r from to <<<"$move"
  pay "$from"
  grep -qF "response: FN|" "$WORK/out" || fail "$from-bit payment left open: $(cat "$WORK/out")"
  [ -s "$WORK/till/PENDING" ] || fail "the $from-bit DLL left no entry"
  pay "$to"
  grep -qF "response: 00|" "$WORK/out" ||
    fail "the $to-bit DLL did not pay after the $from-bit one's entry: $(cat "$WORK/out")"
  [ ! -e "$WORK/till/PENDING" ] || fail "the $to-bit DLL left the $from-bit one's entry"
  ls "$WORK/till"/PENDING.damaged.* >/dev/null 2>&1 &&
    fail "the $to-bit DLL took the $from-bit one's entry for a damaged one"
done

echo quit >&3
exec 3>&-
wait "$SIM_PID"
SIM_PID=""
# Each round: the payment, its three refused reversals, then the other build's reversal of
# it and its own payment.
round="1 2 2 2 2 1"
seen=$(sed -n 's/.* gateway \([0-9]*\) .*/\1/p' "$WORK/sim.out" | tr '\n' ' ' | sed 's/ $//')
[ "$seen" = "$round $round" ] || fail "the gateway saw the types $seen, not $round $round"
if [ "$failures" -ne 0 ]; then
  echo "what the gateway saw:"
  sed 's/^/    | /' "$WORK/sim.out"
  for log in "$WORK"/till/log/*; do
    [ -f "$log" ] && iconv -f GBK -t UTF-8 "$log" | tr -d '\r' | tail -n 40 | sed 's/^/    | /'
  done
  exit 1
fi
echo "the entry of each build was settled by the other: 32 to 64 and 64 to 32"
