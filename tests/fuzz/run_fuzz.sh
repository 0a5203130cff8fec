#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build folder for SECONDS each, one after the other
# (or AT_ONCE side by side), each on a fresh working corpus seeded from
# tests/fuzz/corpus/<corpus> (with tests/fuzz/<corpus>.dict when there is one), where
# <corpus> is the target's own name or, for a target built from another's source, that
# one's (fuzz-targets.txt: one "<target> <corpus>" a line). A finding's
# input goes to tests/fuzz/findings/<target>-<kind>-<hash>. Prints per target its executions
# and executions a second (libFuzzer's own figures for the whole run), and ends with one line:
#   fuzz: <targets> targets, <executions> executions, <findings> findings
# and exits non-zero when there was a finding or a target did not run to its end.
#
# usage: run_fuzz.sh BUILD_FOLDER SECONDS [AT_ONCE]
# AT_ONCE (default 1) targets run side by side: the test run's short runs use every core,
# while a run whose figures are compared keeps to one target at a time.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
at_once=${3:-1}
fuzz_dir="$root/tests/fuzz"
findings_dir="$fuzz_dir/findings"
work="$build/fuzz-run"

declare -A CORPUS_OF
TARGETS=()
while read -r target corpus_name; do
    [ -n "$target" ] || continue
    TARGETS+=("$target")
    CORPUS_OF[$target]=${corpus_name:-$target}
done <"$build/fuzz-targets.txt"
TOTAL_EXECUTIONS=0
TOTAL_FINDINGS=0
FAILED_TARGETS=()

rm -rf "$work"
mkdir -p "$work/logs" "$work/tmp" "$findings_dir"
# Findings of this run are the artefacts newer than this.
started="$work/started"
touch "$started"

# The library's own folders (settings, logs) of the targets that write files go here, not
# into the system's temporary folder, so a run cut short leaves nothing behind elsewhere.
export TMPDIR="$work/tmp"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

new_findings() {
    find "$findings_dir" -maxdepth 1 -type f -name "$1-*" -newer "$started" | wc -l
}

# Runs the target; its log and exit status go to the logs folder.
run_target() {
    local target=$1
    local binary="$build/tests/${target}_fuzz"
    local seeds=${CORPUS_OF[$target]}
    local corpus="$work/corpus/$target"
    local log="$work/logs/$target.log"
    mkdir -p "$corpus"
    cp -R "$fuzz_dir/corpus/$seeds/." "$corpus/"
    local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=20
                   -artifact_prefix="$findings_dir/$target-")
    [ -f "$fuzz_dir/$seeds.dict" ] && options+=(-dict="$fuzz_dir/$seeds.dict")
    local status=0
    (cd "$work" && "$binary" "${options[@]}" "$corpus") >"$log" 2>&1 || status=$?
    echo "$status" >"$work/logs/$target.status"
}

report_target() {
    local target=$1
    local log="$work/logs/$target.log"
    local status
    status=$(cat "$work/logs/$target.status" 2>/dev/null || echo "no status")
    local executions per_second findings
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    executions=${executions:-0}
    per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    per_second=${per_second:-0}
    findings=$(new_findings "$target")
    TOTAL_EXECUTIONS=$((TOTAL_EXECUTIONS + executions))
    TOTAL_FINDINGS=$((TOTAL_FINDINGS + findings))
    printf '==> %s: %s executions, %s a second, %s findings\n' "$target" "$executions" \
        "$per_second" "$findings"
    if [ "$status" != 0 ] || [ "$findings" -ne 0 ]; then
        FAILED_TARGETS+=("$target")
        echo "--- $target: exit status $status, the end of $log:"
        tail -n 40 "$log"
        find "$findings_dir" -maxdepth 1 -type f -name "$target-*" -newer "$started" \
            -printf 'finding: %p\n'
    fi
}

running=0
for target in "${TARGETS[@]}"; do
    if [ "$at_once" -le 1 ]; then
        run_target "$target"
        report_target "$target"
        continue
    fi
    if [ "$running" -ge "$at_once" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
if [ "$at_once" -gt 1 ]; then
    wait
    for target in "${TARGETS[@]}"; do report_target "$target"; done
fi

echo "fuzz: ${#TARGETS[@]} targets, $TOTAL_EXECUTIONS executions, $TOTAL_FINDINGS findings"
[ "$TOTAL_FINDINGS" -eq 0 ] && [ "${#FAILED_TARGETS[@]}" -eq 0 ]
