#!/usr/bin/env bash
# examples/csharp/Till.cs as an integrator runs it: compiled with Mono's mcs into the
# library's folder (mis.ini beside it pointing at gateway-sim) and run with mono. Passes when
# Till.exe exits 0, the simulator saw its payment, query and refund answered "00", the
# library's log has the Chinese operator as GBK in each request and Till printed the
# gateway's Chinese messages decoded; and when, with the gateway gone, Till exits 1 and
# prints the library's own failure text.
#   till_cs_test.sh TILL_CS GATEWAY_SIM LIBRARY
set -u
TILL_CS=$(realpath "$1")
GATEWAY_SIM=$(realpath "$2")
LIBRARY=$(realpath "$3")
# shellcheck source=tests/examples/lib_folder.sh disable=SC1091
source "$(dirname "${BASH_SOURCE[0]}")/lib_folder.sh"

for tool in mcs mono; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found: skipped (./run setup installs mono-mcs and mono-runtime)"
    exit "$SKIPPED"
  fi
done
# Code page 936 is in Mono's CJK encodings only, an assembly of its own in Mono's global
# assembly cache (prefix/lib/mono/gac); without it GetEncoding(936) throws.
if [ ! -d "$(dirname "$(command -v mono)")/../lib/mono/gac/I18N.CJK" ]; then
  echo "Mono's CJK encodings (I18N.CJK) not found: skipped (./run setup installs libmono-i18n-cjk4.0-cil)"
  exit "$SKIPPED"
fi

start_gateway_sim "$GATEWAY_SIM"
make_lib_folder "$LIBRARY"
if ! mcs -warnaserror+ -out:"$WORK/lib/Till.exe" "$TILL_CS"; then
  echo "FAIL: mcs could not compile $TILL_CS"
  exit 1
fi

# Mono writes the console in the locale's character set: UTF-8, to compare with the text here.
run_till() { (cd "$WORK/lib" && LC_ALL=C.UTF-8 mono Till.exe) </dev/null >"$WORK/till.out" 2>&1; }
messages() { sed -n 's/^  message *//p' "$WORK/till.out"; }

run_till
status=$?
cat "$WORK/till.out"
if [ "$status" -ne 0 ]; then
  echo "FAIL: Till.exe exited with $status"
  exit 1
fi
want="1 1 00
9 8 00
5 5 00"
expect_exchanges "$want" "a payment, its query and a refund"
expect_gbk_requests 3 "|收银员01|"
want="交易成功
交易成功
退货成功"
if [ "$(messages)" != "$want" ]; then
  echo "FAIL: Till.exe printed other messages than the gateway's, decoded from GBK"
  exit 1
fi

# No gateway on the port any more: the payment fails in the library, and Till must say so.
stop_gateway_sim
run_till
status=$?
if [ "$status" -ne 1 ]; then
  cat "$WORK/till.out"
  echo "FAIL: with no gateway Till.exe exited with $status, not 1"
  exit 1
fi
if [ "$(messages)" != "连接银行支付网关错误" ]; then
  cat "$WORK/till.out"
  echo "FAIL: with no gateway Till.exe printed other than the library's one answer 连接银行支付网关错误"
  exit 1
fi
echo "ok: Till.exe paid, queried and refunded against gateway-sim on port $PORT, GBK both ways"
