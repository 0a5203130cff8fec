#!/usr/bin/env bash
# The default printer through a real print queue: a private scheduler with one default
# queue, the print tests run against it (natively through CUPS, under Wine through GDI),
# and the text that arrived is read back.
#   default_printer_test.sh [EMULATOR] TEST_PROGRAM
# Exits 77 (skipped) when no scheduler can run here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d /tmp/tavin-cups.XXXXXX)
queue() { bash "$here/cups_queue.sh" "$@"; }
cleanup() {
    queue stop "$dir" >/dev/null 2>&1
    rm -rf "$dir"
}
trap cleanup EXIT
unset LPDEST PRINTER

run_scenario() {
    TAVIN_PRINTER_SCENARIO=$1 "${program[@]}" --gtest_filter='DefaultPrinterTest.*' \
        --gtest_brief=1 || { echo "FAILED: scenario $1"; exit 1; }
}

# Starts the scheduler (as `queue start` or `start-unopenable`) and takes its environment.
start() {
    local out status
    out=$(queue "$1" "$dir")
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "SKIPPED: no print scheduler can run here"
        exit 77
    fi
    [ "$status" -eq 0 ] || { echo "FAILED: the print scheduler did not start"; exit 1; }
    while IFS= read -r line; do export "${line?}"; done <<<"$out"
}

expect_printed() {
    local text=$1 wanted
    shift
    for wanted in "$@"; do
        if ! grep -qF -- "$wanted" <<<"$text"; then
            echo "FAILED: \"$wanted\" did not reach the printer; it got:"
            echo "$text"
            exit 1
        fi
    done
}

program=("$@")

start start
run_scenario print
printed=$(queue jobs "$dir")
expect_printed "$printed" "QMXBANK" "ORDERONTHEDEFAULTPRINTER" "商户编号:   898310048990001" \
    "RMB 12.50"

run_scenario append
printed=$(queue jobs "$dir")
expect_printed "$printed" "APPENDEDORDER"
if [ "$(grep -c "EARLIERORDER" <<<"$printed")" -ne 0 ]; then
    echo "FAILED: the appended print file's earlier receipt was printed again"
    exit 1
fi

queue stop "$dir" >/dev/null
start start-unopenable
run_scenario unopenable

# No scheduler at all behind the same address.
queue stop "$dir" >/dev/null
run_scenario none
echo "default printer: every scenario passed"
