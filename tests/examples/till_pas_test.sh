#!/usr/bin/env bash
# examples/pascal/till.pas (with README's unit AbmcsCall.pas) as an integrator runs it: built
# by Free Pascal in both of its Delphi modes, -Mdelphiunicode (string is UnicodeString, as
# in Delphi 2009 and later) and -Mdelphi (string is an AnsiString of the locale's code
# page), into the library's folder with mis.ini beside it pointing at gateway-sim. Passes
# when each build exits 0, the simulator saw its payment and query answered "00", the
# library's log has the Chinese operator as GBK in each request and the program printed the
# gateway's Chinese messages decoded; and when, with the gateway gone, it exits 1 and
# prints the library's own failure text.
#   till_pas_test.sh TILL_PAS GATEWAY_SIM LIBRARY
set -u
TILL_PAS=$(realpath "$1")
GATEWAY_SIM=$(realpath "$2")
LIBRARY=$(realpath "$3")
# shellcheck source=tests/examples/lib_folder.sh disable=SC1091
source "$(dirname "${BASH_SOURCE[0]}")/lib_folder.sh"

if ! command -v fpc >/dev/null; then
  echo "fpc not found: skipped (./run setup installs it)"
  exit "$SKIPPED"
fi

MODES="delphiunicode delphi"
start_gateway_sim "$GATEWAY_SIM"
make_lib_folder "$LIBRARY"
for mode in $MODES; do
  mkdir "$WORK/units-$mode"
  # Linked against the library by name, found at run time beside the program ($ORIGIN).
  # shellcheck disable=SC2016
  if ! fpc -B -M"$mode" -vw -Sew -Fl"$WORK/lib" -k-rpath -k'$ORIGIN' -FU"$WORK/units-$mode" \
    -o"$WORK/lib/till-$mode" "$TILL_PAS" >"$WORK/fpc.out" 2>&1; then
    cat "$WORK/fpc.out"
    echo "FAIL: fpc -M$mode could not build $TILL_PAS"
    exit 1
  fi
done

# The program writes the console in the locale's character set: UTF-8, to compare with here.
run_till() { (cd "$WORK/lib" && LC_ALL=C.UTF-8 "./till-$1") </dev/null >"$WORK/till.out" 2>&1; }
messages() { sed -n 's/^  message *//p' "$WORK/till.out"; }

for mode in $MODES; do
  run_till "$mode"
  status=$?
  cat "$WORK/till.out"
  if [ "$status" -ne 0 ]; then
    echo "FAIL: till (-M$mode) exited with $status"
    exit 1
  fi
  if [ "$(messages)" != "$(printf '交易成功\n交易成功')" ]; then
    echo "FAIL: till (-M$mode) printed other messages than the gateway's, decoded from GBK"
    exit 1
  fi
done
want="1 1 00
9 8 00
1 1 00
9 8 00"
expect_exchanges "$want" "a payment and its query from each build"
expect_gbk_requests 4 "|收银员01|"

# No gateway on the port any more: the payment fails in the library, and till must say so.
stop_gateway_sim
for mode in $MODES; do
  run_till "$mode"
  status=$?
  if [ "$status" -ne 1 ]; then
    cat "$WORK/till.out"
    echo "FAIL: with no gateway till (-M$mode) exited with $status, not 1"
    exit 1
  fi
  if [ "$(messages)" != "连接银行支付网关错误" ]; then
    cat "$WORK/till.out"
    echo "FAIL: with no gateway till (-M$mode) printed other than the library's one answer 连接银行支付网关错误"
    exit 1
  fi
done
echo "ok: till paid and queried against gateway-sim on port $PORT in both Delphi modes, GBK both ways"
